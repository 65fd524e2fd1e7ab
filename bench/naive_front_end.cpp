// The baseline of the start-to-ready figures: the plainest front end that shows the same
// things, as a competent engineer writes it in an afternoon. On the main thread it reads the
// ROM directory, keeps the "*.zip" names (ignoring case), sorts them with strcasecmp, makes
// each the upper-case QString of its name before the first ".", puts them in a QListView over
// a QStringListModel with uniform item sizes, selects the first, shows one decoded 640 x 480
// BMP in a QLabel in a window of the given size, and quits once that window has been painted.
// Run by vantrel_program_probe, which passes the moment it started the process in
// VANTREL_PROBE_START_NS.
//
// With "qstring-compare" it shows the archives' file names as they are, sorted as QStrings
// with QString::compare ignoring case, several times slower on a large directory: the earlier
// baseline, kept for information.
//
//   vantrel_bench_naive_front_end ROMDIR PICTURE WIDTH HEIGHT [qstring-compare]

#include "bench/first_paint_report.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPixmap>
#include <QStringListModel>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <strings.h>
#include <vector>

namespace {

class Window final : public QWidget
{
protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            FirstPaintReport::reportAndQuit();
        }
        return QWidget::event(event);
    }

private:
    bool m_painted = false;
};

QStringList zipNames(const char* directory, bool qstringCompare)
{
    std::vector<std::string> files;
    DIR* handle = ::opendir(directory);
    if (!handle)
        return {};
    while (const dirent* entry = ::readdir(handle)) {
        const size_t length = std::strlen(entry->d_name);
        if (length >= 4 && ::strcasecmp(entry->d_name + length - 4, ".zip") == 0)
            files.emplace_back(entry->d_name, length);
    }
    ::closedir(handle);
    const auto gameName = [](const std::string& file) {
        const size_t dot = file.find('.');
        return QFile::decodeName(QByteArray(file.data(), qsizetype(std::min(dot, file.size()))))
            .toUpper();
    };
    QStringList names;
    names.reserve(qsizetype(files.size()));
    if (qstringCompare) {
        for (const std::string& file : files)
            names.append(QFile::decodeName(file.c_str()));
        std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        return names;
    }
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        return ::strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    for (const std::string& file : files)
        names.append(gameName(file));
    return names;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const bool qstringCompare = argc == 6 && std::strcmp(argv[5], "qstring-compare") == 0;
    if (argc != 5 && !qstringCompare) {
        std::fprintf(stderr, "usage: vantrel_bench_naive_front_end ROMDIR PICTURE WIDTH HEIGHT "
                             "[qstring-compare]\n");
        return 2;
    }
    const int width = std::atoi(argv[3]);
    const int height = std::atoi(argv[4]);
    Window window;
    window.setFixedSize(width, height);

    QStringListModel model(zipNames(argv[1], qstringCompare));
    QListView list(&window);
    list.setUniformItemSizes(true);
    list.setModel(&model);
    list.setGeometry(8, 8, width / 2 - 12, height - 16);
    if (model.rowCount() > 0)
        list.setCurrentIndex(model.index(0));

    QLabel picture(&window);
    picture.setGeometry(width / 2 + 4, 8, width / 2 - 12, height / 2);
    picture.setScaledContents(true);
    const QPixmap screenshot(QFile::decodeName(argv[2]));
    if (screenshot.isNull()) {
        std::fprintf(stderr, "cannot decode %s\n", argv[2]);
        return 1;
    }
    picture.setPixmap(screenshot);

    window.show();
    return application.exec();
}
