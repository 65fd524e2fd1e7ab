#pragma once

#include "launch/process_launcher.h"
#include "launch/program_end.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <thread>

// Reads a started program's end report until the watcher closes it (the program has ended),
// time is up (never without a time), or stop becomes readable (a negative stop is none).
// Empty unless the report came whole.
QByteArray readEndReport(int report, int stop, std::optional<std::chrono::milliseconds> time);

// Watches started programs, each on a thread of its own, for the first moments after the
// start: a program that ends within them with a failure is reported (endedEarly, on the
// thread this object lives in). Deleting the watch stops the watching at once and leaves the
// programs running.
class StartWatch final : public QObject
{
    Q_OBJECT
public:
    explicit StartWatch(QObject* parent = nullptr);
    ~StartWatch() override;

    // Watches the program whose end report is given, for time. name is what endedEarly passes
    // back (the game), runner what ended (for the description), started what was started (the
    // game's path), for isWatching.
    void watch(std::shared_ptr<EndReport> report, const QString& name, const QString& runner,
               std::chrono::milliseconds time, const QString& started = QString());
    bool isWatching() const { return !m_threads.empty(); }
    // Whether a start of started is being watched.
    bool isWatching(const QString& started) const;

signals:
    void endedEarly(const QString& name, const QString& runner, const ProgramEnd& end);
    // Emitted when the first watch begins and when the last one ends.
    void watchingChanged(bool watching);

private:
    void finished(int id);

    int m_stop[2] = {-1, -1}; // a pipe: closing its write end wakes and ends every watch
    int m_nextId = 0;
    std::map<int, std::thread> m_threads;
    std::map<int, QString> m_started; // what each watch's program was started on
};
