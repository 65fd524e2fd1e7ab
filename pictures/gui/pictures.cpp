/*
 * Paints the button icons from vector shapes, serves the application icon from embedded PNG files,
 * and paints two pictures with text on a gradient. A button icon starts in icon(), which wraps a
 * GlyphEngine around a name; the engine looks the name up in the Glyphs table once, when it is
 * built, and draws nothing until it is asked to paint. Each paint then fits a square into the
 * given rectangle, sets a common pen and brush in drawGlyph() and calls the glyph's function,
 * which places its shapes on a 16 by 16 grid. The glyph functions keep no state, but shapes drawn
 * later cover earlier ones, so the order of calls inside them matters. The application icon and
 * its raw bytes depend on the resource being registered before the first read.
 */
#include "pictures/gui/pictures.h"

#include <QFile>
#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

// The resource lives in a static library: naming it keeps it in every program that links it.
static void initIconResources()
{
    // This macro declares a function, so Qt does not allow it inside a namespace; that is why the
    // wrapper stands at global scope.
    Q_INIT_RESOURCE(icons);
}

namespace {

// Where a glyph draws: a square box divided into 16 units each way.
struct GlyphBox
{
    QRectF box;
    // Length of one grid step, taken from the width alone, so the box has to be square. In a 32
    // pixel box the unit is 2, and at(4, 2.5) lies 8 right of and 5 below the box's corner. Pen
    // widths and corner radii are multiplied by it too, so that a glyph keeps its proportions at
    // any size.
    qreal unit;

    explicit GlyphBox(const QRectF& square) : box(square), unit(square.width() / 16.0) {}
    QPointF at(qreal x, qreal y) const { return {box.left() + x * unit, box.top() + y * unit}; }
};

void drawPlay(QPainter& painter, const GlyphBox& g)
{
    QPainterPath path(g.at(4, 2.5));
    path.lineTo(g.at(13.5, 8));
    path.lineTo(g.at(4, 13.5));
    path.closeSubpath();
    painter.setBrush(QColor(30, 160, 60));
    painter.drawPath(path);
}

void drawCancel(QPainter& painter, const GlyphBox& g)
{
    painter.setPen(QPen(QColor(190, 30, 30), 2.4 * g.unit, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(g.at(3.5, 3.5), g.at(12.5, 12.5));
    painter.drawLine(g.at(12.5, 3.5), g.at(3.5, 12.5));
}

// A door left open, and the way out of it.
void drawExit(QPainter& painter, const GlyphBox& g)
{
    painter.setBrush(QColor(225, 225, 235));
    painter.drawRect(QRectF(g.at(2, 1.5), g.at(9.5, 14.5)));
    QPainterPath door(g.at(2, 1.5));
    door.lineTo(g.at(6.5, 3));
    door.lineTo(g.at(6.5, 15.5));
    door.lineTo(g.at(2, 14.5));
    door.closeSubpath();
    painter.setBrush(QColor(160, 100, 50));
    painter.drawPath(door);
    painter.setPen(
        QPen(QColor(190, 30, 30), 2 * g.unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(g.at(8.5, 8), g.at(14.5, 8));
    QPainterPath head(g.at(12, 5.5));
    head.lineTo(g.at(14.5, 8));
    head.lineTo(g.at(12, 10.5));
    painter.drawPath(head);
}

void drawAccept(QPainter& painter, const GlyphBox& g)
{
    painter.setPen(
        QPen(QColor(30, 150, 50), 2.4 * g.unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path(g.at(2.5, 8.5));
    path.lineTo(g.at(6.5, 12.5));
    path.lineTo(g.at(13.5, 3.5));
    // The path is open and the brush is still the empty one from drawGlyph(); with a brush set, Qt
    // would close the path and fill the tick as a triangle.
    painter.drawPath(path);
}

void drawZip(QPainter& painter, const GlyphBox& g)
{
    painter.setBrush(QColor(240, 200, 60));
    painter.drawRoundedRect(QRectF(g.at(2.5, 3), g.at(13.5, 13)), g.unit, g.unit);
    // The teeth alternate about the middle line x = 8: rows 0 and 2 reach right to 9, rows 1 and 3
    // left to 7, at heights 4, 6, 8 and 10.
    for (int row = 0; row < 4; ++row)
        painter.drawLine(g.at(row % 2 ? 7 : 9, 4 + row * 2), g.at(8, 4 + row * 2));
}

// The closed folder every folder glyph starts from.
void drawFolder(QPainter& painter, const GlyphBox& g)
{
    QPainterPath path(g.at(1.5, 4));
    path.lineTo(g.at(6, 4));
    path.lineTo(g.at(7.5, 5.5));
    path.lineTo(g.at(14.5, 5.5));
    path.lineTo(g.at(14.5, 13));
    path.lineTo(g.at(1.5, 13));
    path.closeSubpath();
    painter.setBrush(QColor(240, 190, 70));
    painter.drawPath(path);
}

// The front flap of an open folder, over whatever stands in it.
void drawFolderFlap(QPainter& painter, const GlyphBox& g)
{
    // Shares the lower left corner (1.5, 13) with the closed folder; the top edge is shifted 2.5
    // units to the right of the bottom one, which makes the flap seem to lean forward.
    QPainterPath flap(g.at(1.5, 13));
    flap.lineTo(g.at(4, 8));
    flap.lineTo(g.at(15, 8));
    flap.lineTo(g.at(12.5, 13));
    flap.closeSubpath();
    painter.setBrush(QColor(250, 215, 110));
    painter.drawPath(flap);
}

void drawOpenFolder(QPainter& painter, const GlyphBox& g)
{
    drawFolder(painter, g);
    drawFolderFlap(painter, g);
}

// One folder per game: the game's ROM chip stands in its open folder.
void drawGameFolder(QPainter& painter, const GlyphBox& g)
{
    drawFolder(painter, g);
    painter.setBrush(QColor(40, 40, 50));
    // The chip reaches down to 9 and the flap starts at 8, so the flap, drawn last, hides the
    // chip's foot. The pins at 3.5, 5.5 and 7.5 stay above the flap's edge.
    painter.drawRect(QRectF(g.at(5.5, 2), g.at(10.5, 9)));
    for (int pin = 0; pin < 3; ++pin) {
        painter.drawLine(g.at(4.5, 3.5 + pin * 2), g.at(5.5, 3.5 + pin * 2));
        painter.drawLine(g.at(10.5, 3.5 + pin * 2), g.at(11.5, 3.5 + pin * 2));
    }
    drawFolderFlap(painter, g);
}

void drawBrowse(QPainter& painter, const GlyphBox& g)
{
    drawFolder(painter, g);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(g.at(6.5, 6.5), g.at(11, 11)));
    // The lens has its centre at 8.75 and a radius of 2.25, so the handle starts just outside its
    // rim on the diagonal.
    painter.drawLine(g.at(10.5, 10.5), g.at(13, 13));
}

// The folders' settings: a cog wheel on the folder.
void drawDirectories(QPainter& painter, const GlyphBox& g)
{
    drawFolder(painter, g);
    const QPointF centre = g.at(10.5, 10.5);
    QPainterPath wheel;
    // Sixteen corners, 22.5 degrees apart, lie in turn at 4.2 and 3 units from the centre, which
    // gives eight teeth. Corner 0 is an outer one at (14.7, 10.5), corner 1 an inner one.
    for (int tooth = 0; tooth < 16; ++tooth) {
        const qreal angle = tooth * std::numbers::pi / 8;
        const qreal radius = (tooth % 2 ? 3.0 : 4.2) * g.unit;
        const QPointF point(centre.x() + radius * std::cos(angle),
                            centre.y() + radius * std::sin(angle));
        // The first corner has to open the path: a lineTo() on an empty path would start from the
        // painter's origin.
        if (tooth == 0)
            wheel.moveTo(point);
        else
            wheel.lineTo(point);
    }
    wheel.closeSubpath();
    painter.setPen(
        QPen(QColor(20, 20, 90), 1.2 * g.unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(QColor(150, 150, 165));
    painter.drawPath(wheel);
    // The folder's own colour, so that the hub looks like a hole through the wheel.
    painter.setBrush(QColor(240, 190, 70));
    painter.drawEllipse(centre, 1.3 * g.unit, 1.3 * g.unit);
}

void drawKeys(QPainter& painter, const GlyphBox& g)
{
    painter.setBrush(QColor(225, 225, 235));
    painter.drawRoundedRect(QRectF(g.at(1, 4.5), g.at(15, 12)), g.unit, g.unit);
    // A point is drawn as a dot as wide as the pen, here 1.6 units with round caps; the five keys
    // stand at 3, 5.5, 8, 10.5 and 13.
    for (int column = 0; column < 5; ++column)
        painter.drawPoint(g.at(3 + column * 2.5, 7));
    painter.drawLine(g.at(4.5, 9.5), g.at(11.5, 9.5));
}

// A disk, or two of them one behind the other.
void drawDisks(QPainter& painter, const GlyphBox& g, int copies)
{
    // Runs from the back to the front: with two copies the one shifted by 2.5 units is drawn first
    // and the unshifted one covers part of it. With one copy only the unshifted disk is drawn.
    for (int copy = copies - 1; copy >= 0; --copy) {
        const qreal shift = copy * 2.5;
        painter.setBrush(QColor(70, 110, 200));
        painter.drawRect(QRectF(g.at(2 + shift, 2 + shift), g.at(12 + shift, 12 + shift)));
        painter.setBrush(Qt::white);
        painter.drawRect(QRectF(g.at(4 + shift, 2 + shift), g.at(10 + shift, 5.5 + shift)));
    }
}

void drawSaveOne(QPainter& painter, const GlyphBox& g)
{
    drawDisks(painter, g, 1);
}

void drawSaveAll(QPainter& painter, const GlyphBox& g)
{
    drawDisks(painter, g, 2);
}

void drawImage(QPainter& painter, const GlyphBox& g)
{
    painter.setBrush(QColor(150, 210, 250));
    painter.drawRect(QRectF(g.at(1.5, 3), g.at(14.5, 13)));
    painter.setBrush(QColor(40, 150, 60));
    QPainterPath hills(g.at(1.5, 13));
    hills.lineTo(g.at(6, 7.5));
    hills.lineTo(g.at(9, 10.5));
    hills.lineTo(g.at(11, 8.5));
    hills.lineTo(g.at(14.5, 13));
    hills.closeSubpath();
    painter.drawPath(hills);
    painter.setBrush(QColor(250, 210, 40));
    painter.drawEllipse(QRectF(g.at(10.5, 4), g.at(13, 6.5)));
}

// A player in the player's colour, the number on the chest.
void drawPlayer(QPainter& painter, const GlyphBox& g, const QColor& colour, const QString& number)
{
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(g.at(5, 1.5), g.at(11, 7.5)));
    painter.drawRoundedRect(QRectF(g.at(3, 8.5), g.at(13, 14.5)), 2 * g.unit, 2 * g.unit);
    QFont font = painter.font();
    font.setBold(true);
    // Font sizes in pixels are whole numbers, so the fraction is cut off: a 24 pixel box has a
    // unit of 1.5, and 7.5 becomes 7.
    font.setPixelSize(static_cast<int>(5 * g.unit));
    painter.setFont(font);
    // Text takes its colour from the pen. The change comes after the head and body, which still
    // need the common dark outline.
    painter.setPen(Qt::white);
    painter.drawText(QRectF(g.at(3, 8.5), g.at(13, 14.5)), Qt::AlignCenter, number);
}

void drawPlayer1(QPainter& painter, const GlyphBox& g)
{
    drawPlayer(painter, g, QColor(60, 120, 220), QStringLiteral("1"));
}

void drawPlayer2(QPainter& painter, const GlyphBox& g)
{
    drawPlayer(painter, g, QColor(220, 70, 60), QStringLiteral("2"));
}

// A ROM chip under a magnifying glass: every ROM read through.
void drawDeepCheck(QPainter& painter, const GlyphBox& g)
{
    painter.setBrush(QColor(40, 40, 50));
    painter.drawRect(QRectF(g.at(2, 2), g.at(9, 10)));
    for (int pin = 0; pin < 3; ++pin) {
        painter.drawLine(g.at(1, 3.5 + pin * 2.5), g.at(2, 3.5 + pin * 2.5));
        painter.drawLine(g.at(9, 3.5 + pin * 2.5), g.at(10, 3.5 + pin * 2.5));
    }
    painter.setBrush(QColor(150, 210, 250));
    // The filled lens covers the chip's lower right corner and the lowest pin on that side, so it
    // has to come after both.
    painter.drawEllipse(QRectF(g.at(6, 6), g.at(12.5, 12.5)));
    painter.setPen(QPen(QColor(20, 20, 90), 2.2 * g.unit, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(g.at(11.6, 11.6), g.at(14.5, 14.5));
}

// Two sheets, one taken from the other.
void drawCopy(QPainter& painter, const GlyphBox& g)
{
    painter.setBrush(QColor(225, 225, 235));
    painter.drawRect(QRectF(g.at(2, 1.5), g.at(10, 11)));
    painter.setBrush(Qt::white);
    // Covers the lower right corner of the first sheet, which puts this one in front.
    painter.drawRect(QRectF(g.at(6, 5), g.at(14, 14.5)));
    for (int line = 0; line < 3; ++line)
        painter.drawLine(g.at(8, 8 + line * 2), g.at(12, 8 + line * 2));
}

// What a name without a glyph of its own gets.
void drawCircle(QPainter& painter, const GlyphBox& g)
{
    painter.drawEllipse(QRectF(g.at(3, 3), g.at(13, 13)));
}

using GlyphPainter = void (*)(QPainter&, const GlyphBox&);

struct Glyph
{
    const char* name;
    GlyphPainter draw;
};

// The names icon() understands. A new glyph needs a drawing function and a row here; a name
// without a row is not an error but shows as a circle.
constexpr Glyph Glyphs[] = {
    {"play", drawPlay},
    {"cancel", drawCancel},
    {"exit", drawExit},
    {"accept", drawAccept},
    {"zip", drawZip},
    {"folder", drawFolder},
    {"folder-open", drawOpenFolder},
    {"dir", drawGameFolder},
    {"browse", drawBrowse},
    {"directories", drawDirectories},
    {"keys", drawKeys},
    {"save-one", drawSaveOne},
    {"save-all", drawSaveAll},
    {"image", drawImage},
    {"player1", drawPlayer1},
    {"player2", drawPlayer2},
    {"deep-check", drawDeepCheck},
    {"copy", drawCopy},
};

// Compares whole names, letter case included, and takes the first match. The result is never null,
// so GlyphEngine calls it without a check.
GlyphPainter glyphPainter(const QString& name)
{
    for (const Glyph& glyph : Glyphs) {
        if (name == QLatin1String(glyph.name))
            return glyph.draw;
    }
    return drawCircle;
}

// Gives every glyph the same start: a dark blue round pen of 1.6 units and no fill. A glyph
// function may replace either; drawAccept() and drawCircle() count on the empty brush.
void drawGlyph(QPainter& painter, GlyphPainter draw, const QRectF& box)
{
    const GlyphBox glyphBox(box);
    painter.setPen(
        QPen(QColor(20, 20, 90), 1.6 * glyphBox.unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    draw(painter, glyphBox);
}

// Draws the glyph at whatever size and scale is asked for.
class GlyphEngine final : public QIconEngine
{
public:
    explicit GlyphEngine(QString name) : m_name(std::move(name)), m_draw(glyphPainter(m_name)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        // The painter belongs to the caller, and the glyph changes its pen, brush, font and
        // opacity; restore() below undoes all of that.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The shorter side decides, so a 40 by 16 rectangle gets a 16 pixel glyph and no part is
        // stretched.
        const qreal side = std::min(rect.width(), rect.height());
        const QRectF box(rect.center().x() - side / 2 + 0.5, rect.center().y() - side / 2 + 0.5,
                         side, side);
        // Disabled is the only mode that looks different; the others, and the on or off state,
        // draw the same glyph.
        if (mode == QIcon::Disabled)
            painter->setOpacity(0.35);
        drawGlyph(*painter, m_draw, box);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // Treats size as logical: 24 by 24 at scale 2 makes a pixmap of 48 by 48 pixels with a ratio
    // of 2, on which paint() still works in 24 by 24 coordinates.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        QPixmap pixmap(size * scale);
        pixmap.setDevicePixelRatio(scale);
        // A new pixmap has undefined contents, and the glyph leaves much of the square untouched.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    // The name is enough to copy the engine, as the constructor looks the drawing function up
    // again. The caller owns the copy.
    QIconEngine* clone() const override { return new GlyphEngine(m_name); }

private:
    // Has to stay declared before m_draw: members are initialised in this order, and m_draw is
    // looked up from m_name after the constructor's argument has been moved away.
    QString m_name;
    GlyphPainter m_draw;
};

// The pixmap comes back unfilled, so the caller has to paint all of it.
QPixmap canvas(const QSize& size, qreal devicePixelRatio)
{
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

} // namespace

namespace Pictures {

// The QIcon takes ownership of the engine.
QIcon icon(const QString& name)
{
    // The program's own drawings, all of them: a desktop theme has pictures for some of the
    // actions only, and buttons side by side would mix two styles.
    return QIcon(new GlyphEngine(name));
}

// Hands back the encoded file as it is, without making a pixmap, or an empty array when the
// resource cannot be opened.
QByteArray applicationIconPng()
{
    initIconResources();
    QFile file(QStringLiteral(":/icons/vantrel/256"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QIcon applicationIcon()
{
    // The PNGs made from the one icon the desktop entry and the metainfo name (resources/),
    // decoded once, at the first call: app/main.cpp asks for it once the first frame is on
    // the screen. Kept for the program's life: pixmaps must not outlive the application
    // object.
    static const QIcon* const icon = [] {
        initIconResources();
        // Never deleted on purpose: a static QIcon object would be destroyed at exit and release
        // its pixmaps only then.
        auto* decoded = new QIcon;
        // The resource paths end in the bare size, without a suffix, so the format is named
        // outright.
        for (const int size : {16, 24, 32, 48, 64, 128, 256})
            decoded->addPixmap(QPixmap(QStringLiteral(":/icons/vantrel/%1").arg(size), "PNG"));
        return decoded;
    }();
    return *icon;
}

QPixmap defaultScreenshot(const QSize& size, qreal devicePixelRatio)
{
    QPixmap pixmap = canvas(size, devicePixelRatio);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0, QColor(10, 20, 80));
    gradient.setColorAt(1, QColor(0, 0, 0));
    // Covers the whole canvas, whose pixels are undefined until here. From here on coordinates are
    // logical, since the pixmap carries its ratio.
    painter.fillRect(QRect(QPoint(0, 0), size), gradient);
    QFont font = painter.font();
    font.setBold(true);
    font.setItalic(true);
    // A height of 240 gives 34 pixels; below 56 the minimum of 8 takes over.
    font.setPixelSize(std::max(8, size.height() / 7));
    painter.setFont(font);
    painter.setPen(QColor(255, 220, 0));
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, QStringLiteral("NEO-GEO"));
    font.setPixelSize(std::max(6, size.height() / 16));
    painter.setFont(font);
    painter.setPen(QColor(200, 200, 230));
    // At a height of 240 this band runs from 144 to 192, below the title centred at 120.
    // Multiplying before dividing matters, because 3 / 5 alone is 0 in whole numbers.
    painter.drawText(QRect(0, size.height() * 3 / 5, size.width(), size.height() / 5),
                     Qt::AlignCenter, QStringLiteral("NO SCREENSHOT"));
    return pixmap;
}

QImage banner(const QSize& size, qreal devicePixelRatio)
{
    QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, size.width(), 0);
    gradient.setColorAt(0, QColor(0, 0, 160));
    gradient.setColorAt(1, QColor(160, 0, 0));
    painter.fillRect(QRect(QPoint(0, 0), size), gradient);
    QFont font = painter.font();
    font.setBold(true);
    font.setItalic(true);
    // Three fifths of the height, so 36 pixels for a height of 60.
    font.setPixelSize(std::max(8, size.height() * 3 / 5));
    painter.setFont(font);
    painter.setPen(QColor(255, 230, 0));
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, QStringLiteral("VANTREL"));
    // Ends the painting before the image is returned, so that no painter is still active on it
    // when it is handed over.
    painter.end();
    return image;
}

} // namespace Pictures
