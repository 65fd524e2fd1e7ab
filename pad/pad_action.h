#pragma once

#include <array>
#include <optional>
#include <string_view>

// What one press of a pad asks of the front end. The pad helper writes each as one line of
// its output, by the name in padActionNames; the windows turn it into a call of the handler a
// key or a button would call. Up to Right come once when pressed and again while held.
enum class PadAction
{
    Up,
    Down,
    Left,
    Right,
    PageUp,   // the left shoulder
    PageDown, // the right shoulder
    Accept,   // A
    Cancel,   // B
    Start,
    Menu, // Back: the menu of what is in hand (the game list's)
    Mark, // Y: marks or unmarks what is in hand
};

inline constexpr std::array<std::string_view, 11> padActionNames = {
    "up", "down", "left", "right", "pageup", "pagedown", "a", "b", "start", "menu", "mark"};

constexpr std::string_view padActionName(PadAction action)
{
    return padActionNames[static_cast<size_t>(action)];
}

constexpr std::optional<PadAction> padActionFromName(std::string_view name)
{
    for (size_t index = 0; index < padActionNames.size(); ++index) {
        if (padActionNames[index] == name)
            return static_cast<PadAction>(index);
    }
    return std::nullopt;
}
