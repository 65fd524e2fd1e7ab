/*
 * Generates the files and objects the benchmarks run on and ends the program through qFatal when a
 * file cannot be made. One index ties a game together: its archive, its NEO.INI section and its
 * screenshot are named from the same six-digit number. writeInstallation lays the folders out and
 * fills them, and Installation adds the services and, on first demand, the window. Shared
 * installations live in a function-local map and must be released before the application object
 * goes.
 */
#include "bench/bench_fixtures.h"

#include "platform/atomic_file.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <algorithm>
#include <dirent.h>
#include <strings.h>

#include <unistd.h>

namespace BenchFixtures {
namespace {

// iniContents walks these with a literal 6, so the array and that loop bound must change together.
const char* const optionKeys[] = {"VideoMode", "VSync",    "ScanLines",
                                  "FrameSkip", "ForceJoy", "SkipAnalyse"};

void createEmpty(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot create %s", qPrintable(path));
}

// A short write counts as a failure, just like a file that does not open.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace

QString gameName(int index)
{
    return QStringLiteral("GAME%1").arg(index, 6, 10, QLatin1Char('0'));
}

QStringList gameNames(int count)
{
    QStringList names;
    names.reserve(count);
    for (int i = 0; i < count; ++i)
        names.append(gameName(i));
    return names;
}

void writeRomDirectory(const QString& directory, int count)
{
    // The extension goes by i % 4, so archive 3 is "Game000003.zIp", a name
    // BM_StartDetachedBaseline spells out.
    const QLatin1String extensions[] = {QLatin1String(".zip"), QLatin1String(".ZIP"),
                                        QLatin1String(".Zip"), QLatin1String(".zIp")};
    for (int i = 0; i < count; ++i) {
        createEmpty(directory + QStringLiteral("Game%1").arg(i, 6, 10, QLatin1Char('0')) +
                    extensions[i % 4]);
        if (i % 10 == 0)
            createEmpty(directory + QStringLiteral("readme%1.txt").arg(i));
    }
}

QByteArray iniContents(int games, const QString& emulatorDir, const QString& romDir,
                       const QString& screenshotDir)
{
    QByteArray bytes = "[Path]\r\nNeoGeo=" + emulatorDir.toUtf8() + "\r\nRoms=" + romDir.toUtf8() +
                       "\r\nBmp=" + screenshotDir.toUtf8() + "\r\n";
    // A game takes 89 bytes here: 14 for its header and 75 for its six lines. 110 therefore leaves
    // room to append without reallocating, and the cast keeps the product out of int range.
    bytes.reserve(bytes.size() + qsizetype(games) * 110);
    for (int i = 0; i < games; ++i) {
        bytes += '[' + gameName(i).toLatin1() + "]\r\n";
        for (int k = 0; k < 6; ++k) {
            bytes += optionKeys[k];
            // Game 0 gets 0, 1, 0, 1, 0, 1 and game 1 gets 1, 0, 1, 0, 1, 0, so neighbours differ
            // in all six options.
            bytes += '=' + QByteArray::number((i + k) % 2) + "\r\n";
        }
    }
    return bytes;
}

QByteArray pictureBytes(PictureFormat format)
{
    QImage image(640, 480, QImage::Format_RGB32);
    // The fixed seed makes the same picture in every run, which keeps timings comparable.
    QRandomGenerator random(42);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Every channel stays within a byte: red and green reach at most 254, and blue at most 63
        // + 191 = 254.
        for (int x = 0; x < image.width(); ++x)
            line[x] =
                qRgb((x * 255) / 640, (y * 255) / 480, int(random.bounded(64)) + (x ^ y) % 192);
    }
    QPainter painter(&image);
    painter.setPen(Qt::white);
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("SCREENSHOT"));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (format == PictureFormat::Bmp)
        image.save(&buffer, "BMP");
    else
        image.save(&buffer, "JPEG", 85);
    return bytes;
}

PictureFormat screenshotFormat(int index)
{
    // Index 0 gives BMP, 10 gives JPEG, 20 gives BMP again.
    return (index / 10) % 2 == 0 ? PictureFormat::Bmp : PictureFormat::Jpeg;
}

void writeScreenshotDirectory(const QString& directory, int count)
{
    // The originals sit beside their links because a hard link cannot cross file systems.
    const QString originals[] = {directory + QStringLiteral(".original-bmp"),
                                 directory + QStringLiteral(".original-jpeg")};
    writeBytes(originals[0], pictureBytes(PictureFormat::Bmp));
    writeBytes(originals[1], pictureBytes(PictureFormat::Jpeg));
    for (int i = 0; i < count; i += 10) {
        const QString& original = originals[screenshotFormat(i) == PictureFormat::Bmp ? 0 : 1];
        // The name ends in ".bmp" for JPEG contents too, so a reader has to recognise the format
        // from the bytes.
        const QString path = directory + gameName(i) + QStringLiteral(".bmp");
        // Where hard links are refused, a copy takes their place. Neither call replaces an
        // existing file, so the directory must not hold these names yet.
        if (::link(QFile::encodeName(original).constData(), QFile::encodeName(path).constData()) !=
                0 &&
            !QFile::copy(original, path))
            qFatal("cannot create %s", qPrintable(path));
    }
}

void writeFakeEmulator(const QString& directory)
{
    const QString path = directory + QStringLiteral("NeoRage.exe");
    writeBytes(path, QByteArrayLiteral("#!/bin/sh\n: > running\n"));
    // The script is started as a program, so it needs the execute permission.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace BenchFixtures

#include "games/gui/form_main.h"

#include <QDir>

#include <map>
#include <string>

namespace BenchFixtures {

ProgramState writeInstallation(const QString& root, int games, bool screenshots)
{
    for (const char* name : {"app", "roms", "shots", "emulator"})
        QDir(root).mkpath(QLatin1String(name));
    ProgramState state;
    // The trailing slashes matter, since file names are appended to these paths directly.
    state.AppDir = root + QStringLiteral("app/");
    state.RomDir = root + QStringLiteral("roms/");
    state.ScreenshotDir = root + QStringLiteral("shots/");
    state.EmulatorDir = root + QStringLiteral("emulator/");
    writeRomDirectory(state.RomDir, games);
    if (screenshots)
        writeScreenshotDirectory(state.ScreenshotDir, games);
    writeFakeEmulator(state.EmulatorDir);
    const AtomicFile::Result written =
        AtomicFile::write(state.configFile(),
                          iniContents(games, state.EmulatorDir, state.RomDir, state.ScreenshotDir));
    if (!written.written)
        qFatal("cannot write NEO.INI: %s", qPrintable(written.error));
    return state;
}

Installation::Installation(const Options& options)
{
    if (!m_root.isValid())
        qFatal("no temporary directory");
    state = writeInstallation(root(), options.games, options.screenshots);
    if (options.realLauncher)
        launcher = std::make_unique<DetachedProcessLauncher>();
    else
        launcher = std::make_unique<NoLauncher>();
    // The launcher has to be chosen first, because it is dereferenced here.
    services = std::make_unique<Services>(Services{messages, *launcher, keyNames, ini});
}

// Defined here, where Form_Main is complete, as deleting the window requires. Members go in
// reverse order: the window first, then the temporary directory, then the services and the state.
Installation::~Installation() = default;

Form_Main& Installation::window()
{
    if (!m_window) {
        m_window = std::make_unique<Form_Main>(state, *services);
        m_window->show();
    }
    return *m_window;
}

// The conversion to QObject needs the complete Form_Main, which the header's control() template
// does not have.
QObject* Installation::windowObject()
{
    return &window();
}

namespace {

std::map<std::string, std::unique_ptr<Installation>>& sharedInstallations()
{
    static std::map<std::string, std::unique_ptr<Installation>> installations;
    return installations;
}

} // namespace

// The options count only when the name is new or has been released; otherwise the existing
// installation is returned whatever they say.
Installation& sharedInstallation(const char* name, const Installation::Options& options)
{
    std::unique_ptr<Installation>& installation = sharedInstallations()[name];
    if (!installation)
        installation = std::make_unique<Installation>(options);
    return *installation;
}

// Left to static destruction, the windows would outlive the QApplication. References handed out
// earlier are invalid after this.
void releaseSharedInstallations()
{
    sharedInstallations().clear();
}

ListBox& Installation::list()
{
    return *window().findChild<ListBox*>(QStringLiteral("ListGame"));
}

// The result includes "." and "..", and is empty when the directory cannot be opened.
std::vector<std::string> readdirAndSort(const QByteArray& directory)
{
    std::vector<std::string> names;
    DIR* handle = ::opendir(directory.constData());
    if (!handle)
        return names;
    while (const dirent* entry = ::readdir(handle))
        names.emplace_back(entry->d_name);
    ::closedir(handle);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return ::strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    return names;
}

} // namespace BenchFixtures
