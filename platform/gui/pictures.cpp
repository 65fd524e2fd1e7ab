#include "platform/gui/pictures.h"

#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

// The resource lives in a static library: naming it keeps it in every program that links it.
static void initIconResources()
{
    // Qt's macro declares a function by its global name and so cannot be used inside a namespace;
    // that is why this wrapper stands outside the ones below.
    Q_INIT_RESOURCE(icons);
}

namespace {

// Shapes are laid out on a grid of 16 by 16 units and picked by comparing the name. Pen, brush and
// font are left changed on return, so the caller has to save and restore the painter.
void drawGlyph(QPainter& painter, const QString& name, const QRectF& box)
{
    // The one unit comes from the width and serves both axes, so the box must be square. A box 32
    // wide gives a unit of 2: at(8, 8) lies 16 from the left and top, and the pen is 3.2 wide.
    const qreal unit = box.width() / 16.0;
    auto at = [&](qreal x, qreal y) {
        return QPointF(box.left() + x * unit, box.top() + y * unit);
    };
    QPen pen(QColor(20, 20, 90), 1.6 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);

    if (name == QLatin1String("play")) {
        QPainterPath path(at(4, 2.5));
        path.lineTo(at(13.5, 8));
        path.lineTo(at(4, 13.5));
        path.closeSubpath();
        painter.setBrush(QColor(30, 160, 60));
        painter.drawPath(path);
    } else if (name == QLatin1String("cancel")) {
        painter.setPen(QPen(QColor(190, 30, 30), 2.4 * unit, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(at(3.5, 3.5), at(12.5, 12.5));
        painter.drawLine(at(12.5, 3.5), at(3.5, 12.5));
    } else if (name == QLatin1String("exit")) {
        // A door left open, and the way out of it.
        painter.setBrush(QColor(225, 225, 235));
        painter.drawRect(QRectF(at(2, 1.5), at(9.5, 14.5)));
        QPainterPath door(at(2, 1.5));
        door.lineTo(at(6.5, 3));
        door.lineTo(at(6.5, 15.5));
        door.lineTo(at(2, 14.5));
        door.closeSubpath();
        painter.setBrush(QColor(160, 100, 50));
        painter.drawPath(door);
        painter.setPen(
            QPen(QColor(190, 30, 30), 2 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawLine(at(8.5, 8), at(14.5, 8));
        QPainterPath head(at(12, 5.5));
        head.lineTo(at(14.5, 8));
        head.lineTo(at(12, 10.5));
        painter.drawPath(head);
    } else if (name == QLatin1String("accept")) {
        painter.setPen(
            QPen(QColor(30, 150, 50), 2.4 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The brush is still empty here, so this open path is only stroked; with a brush set,
        // drawPath() would fill it as a triangle.
        QPainterPath path(at(2.5, 8.5));
        path.lineTo(at(6.5, 12.5));
        path.lineTo(at(13.5, 3.5));
        painter.drawPath(path);
    } else if (name == QLatin1String("zip")) {
        painter.setBrush(QColor(240, 200, 60));
        painter.drawRoundedRect(QRectF(at(2.5, 3), at(13.5, 13)), unit, unit);
        // The teeth alternate about the middle line x = 8: rows 0 and 2 run in from 9, rows 1 and
        // 3 from 7, at heights 4, 6, 8 and 10.
        for (int row = 0; row < 4; ++row)
            painter.drawLine(at(row % 2 ? 7 : 9, 4 + row * 2), at(8, 4 + row * 2));
    } else if (name == QLatin1String("dir") || name == QLatin1String("folder") ||
               name == QLatin1String("folder-open") || name == QLatin1String("browse") ||
               name == QLatin1String("directories")) {
        // The body shared by all five folder names. The extras further down are painted over it,
        // so their order decides what hides what: for "dir" the chip reaches down to 9 and the
        // flap, drawn later from 8, covers its foot.
        QPainterPath path(at(1.5, 4));
        path.lineTo(at(6, 4));
        path.lineTo(at(7.5, 5.5));
        path.lineTo(at(14.5, 5.5));
        path.lineTo(at(14.5, 13));
        path.lineTo(at(1.5, 13));
        path.closeSubpath();
        painter.setBrush(QColor(240, 190, 70));
        painter.drawPath(path);
        if (name == QLatin1String("dir")) {
            // One folder per game: the game's ROM chip stands in its open folder.
            painter.setBrush(QColor(40, 40, 50));
            painter.drawRect(QRectF(at(5.5, 2), at(10.5, 9)));
            for (int pin = 0; pin < 3; ++pin) {
                painter.drawLine(at(4.5, 3.5 + pin * 2), at(5.5, 3.5 + pin * 2));
                painter.drawLine(at(10.5, 3.5 + pin * 2), at(11.5, 3.5 + pin * 2));
            }
        }
        if (name == QLatin1String("folder-open") || name == QLatin1String("dir")) {
            QPainterPath flap(at(1.5, 13));
            flap.lineTo(at(4, 8));
            flap.lineTo(at(15, 8));
            flap.lineTo(at(12.5, 13));
            flap.closeSubpath();
            painter.setBrush(QColor(250, 215, 110));
            painter.drawPath(flap);
        }
        if (name == QLatin1String("browse")) {
            painter.setBrush(Qt::white);
            painter.drawEllipse(QRectF(at(6.5, 6.5), at(11, 11)));
            painter.drawLine(at(10.5, 10.5), at(13, 13));
        }
        if (name == QLatin1String("directories")) {
            // The folders' settings: a cog wheel on the folder.
            const QPointF centre = at(10.5, 10.5);
            QPainterPath wheel;
            // Sixteen points, 22.5 degrees apart, alternate between radius 4.2 and 3.0, which
            // makes eight teeth. Point 0 lies at (14.7, 10.5), so the wheel stays inside the grid
            // even with its outline.
            for (int tooth = 0; tooth < 16; ++tooth) {
                const qreal angle = tooth * std::numbers::pi / 8;
                const qreal radius = (tooth % 2 ? 3.0 : 4.2) * unit;
                const QPointF point(centre.x() + radius * std::cos(angle),
                                    centre.y() + radius * std::sin(angle));
                if (tooth == 0)
                    wheel.moveTo(point);
                else
                    wheel.lineTo(point);
            }
            wheel.closeSubpath();
            painter.setPen(
                QPen(QColor(20, 20, 90), 1.2 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(QColor(150, 150, 165));
            painter.drawPath(wheel);
            // The hub has the folder's own colour, so it looks like a hole through the wheel.
            painter.setBrush(QColor(240, 190, 70));
            painter.drawEllipse(centre, 1.3 * unit, 1.3 * unit);
        }
    } else if (name == QLatin1String("keys")) {
        painter.setBrush(QColor(225, 225, 235));
        painter.drawRoundedRect(QRectF(at(1, 4.5), at(15, 12)), unit, unit);
        // With the round-capped pen a single point comes out as a dot 1.6 units across; the five
        // stand at x = 3, 5.5, 8, 10.5 and 13.
        for (int column = 0; column < 5; ++column)
            painter.drawPoint(at(3 + column * 2.5, 7));
        painter.drawLine(at(4.5, 9.5), at(11.5, 9.5));
    } else if (name == QLatin1String("save-one") || name == QLatin1String("save-all")) {
        const int copies = name == QLatin1String("save-all") ? 2 : 1;
        // Counts down so that the rear disk is painted first. For "save-all", copy 1 goes down
        // shifted by 2.5 units, then copy 0 covers part of it; "save-one" draws copy 0 alone.
        for (int copy = copies - 1; copy >= 0; --copy) {
            const qreal shift = copy * 2.5;
            painter.setBrush(QColor(70, 110, 200));
            painter.drawRect(QRectF(at(2 + shift, 2 + shift), at(12 + shift, 12 + shift)));
            painter.setBrush(Qt::white);
            painter.drawRect(QRectF(at(4 + shift, 2 + shift), at(10 + shift, 5.5 + shift)));
        }
    } else if (name == QLatin1String("image")) {
        painter.setBrush(QColor(150, 210, 250));
        painter.drawRect(QRectF(at(1.5, 3), at(14.5, 13)));
        painter.setBrush(QColor(40, 150, 60));
        QPainterPath hills(at(1.5, 13));
        hills.lineTo(at(6, 7.5));
        hills.lineTo(at(9, 10.5));
        hills.lineTo(at(11, 8.5));
        hills.lineTo(at(14.5, 13));
        hills.closeSubpath();
        painter.drawPath(hills);
        painter.setBrush(QColor(250, 210, 40));
        painter.drawEllipse(QRectF(at(10.5, 4), at(13, 6.5)));
    } else if (name == QLatin1String("player1") || name == QLatin1String("player2")) {
        painter.setBrush(name == QLatin1String("player1") ? QColor(60, 120, 220)
                                                          : QColor(220, 70, 60));
        painter.drawEllipse(QRectF(at(5, 1.5), at(11, 7.5)));
        painter.drawRoundedRect(QRectF(at(3, 8.5), at(13, 14.5)), 2 * unit, 2 * unit);
        QFont font = painter.font();
        font.setBold(true);
        // Set in pixels so that the digit grows with the glyph: a box of 32 gives a 10-pixel
        // digit. The cast drops any fraction.
        font.setPixelSize(static_cast<int>(5 * unit));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(at(3, 8.5), at(13, 14.5)), Qt::AlignCenter,
                         name == QLatin1String("player1") ? QStringLiteral("1")
                                                          : QStringLiteral("2"));
    } else {
        // An unknown name is no error: it shows as an empty ring.
        painter.drawEllipse(QRectF(at(3, 3), at(13, 13)));
    }
}

// Draws the glyph at whatever size and scale is asked for.
class GlyphEngine final : public QIconEngine
{
public:
    explicit GlyphEngine(QString name) : m_name(std::move(name)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The largest square that fits, because drawGlyph() takes its scale from the width alone:
        // a rectangle of 40 by 24 gives a side of 24.
        const qreal side = std::min(rect.width(), rect.height());
        const QRectF box(rect.center().x() - side / 2 + 0.5, rect.center().y() - side / 2 + 0.5,
                         side, side);
        // Only the disabled mode looks different; active and selected icons are drawn like normal
        // ones, and the on/off state is ignored.
        if (mode == QIcon::Disabled)
            painter->setOpacity(0.35);
        drawGlyph(*painter, m_name, box);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        // The size counts in logical units: 16 by 16 at scale 2 allocates 32 by 32 pixels. The
        // ratio must be set before the painter opens, so that paint() can go on using a 16 by 16
        // rectangle. The fill is needed because a new pixmap's contents are undefined.
        QPixmap pixmap(size * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    // The caller owns the copy; the name is all the state there is to carry over.
    QIconEngine* clone() const override { return new GlyphEngine(m_name); }

private:
    QString m_name;
};

// The pixmap comes back unfilled, with undefined contents, so the caller has to paint its whole
// area. A size of 320 by 240 at ratio 1.5 gives 480 by 360 pixels.
QPixmap canvas(const QSize& size, qreal devicePixelRatio)
{
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

} // namespace

namespace Pictures {

// The QIcon takes ownership of the engine. Since nothing checks the name here, a misspelt one
// still gives a usable icon, drawn as the ring.
QIcon icon(const QString& name)
{
    // The program's own drawings, all of them: a desktop theme has pictures for some of the
    // actions only, and buttons side by side would mix two styles.
    return QIcon(new GlyphEngine(name));
}

QIcon applicationIcon()
{
    // The PNGs made from the one icon the desktop entry and the metainfo name (resources/),
    // decoded once, at the first call: app/main.cpp makes it before the warm-up's threads
    // start, so that no window decodes them while those threads load plugins and look for
    // the session bus (in a sanitizer build, the fork of the bus's look-up could then hang).
    // Kept for the program's life: pixmaps must not outlive the application object.
    static const QIcon* const icon = [] {
        // Has to come before the first ":/" path is opened, or the resource may not be registered
        // yet.
        initIconResources();
        auto* decoded = new QIcon;
        // The resource paths have no suffix, so the format is stated. QIcon picks among the sizes
        // when it paints, and ignores a null pixmap, so a size that fails to load is left out
        // without a message.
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
    painter.fillRect(QRect(QPoint(0, 0), size), gradient);
    QFont font = painter.font();
    font.setBold(true);
    font.setItalic(true);
    // Both captions scale with the height but have a lower limit, as a pixel size must be above
    // zero: a height of 240 gives 34 here and 15 below.
    font.setPixelSize(std::max(8, size.height() / 7));
    painter.setFont(font);
    painter.setPen(QColor(255, 220, 0));
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, QStringLiteral("NEO-GEO"));
    font.setPixelSize(std::max(6, size.height() / 16));
    painter.setFont(font);
    painter.setPen(QColor(200, 200, 230));
    // A band under the centred title: for a height of 240 it runs from 144 to 192.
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
    // Covers the uninitialised memory a new QImage starts with.
    painter.fillRect(QRect(QPoint(0, 0), size), gradient);
    QFont font = painter.font();
    font.setBold(true);
    font.setItalic(true);
    font.setPixelSize(std::max(8, size.height() * 3 / 5));
    painter.setFont(font);
    painter.setPen(QColor(255, 230, 0));
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, QStringLiteral("VANTREL"));
    // The painter holds a pointer to the image, and the return may move the image out before the
    // painter's destructor runs, so painting is ended first.
    painter.end();
    return image;
}

} // namespace Pictures
