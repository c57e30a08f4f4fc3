// Times the window's games list on a database, as a user meets it: opening
// the database (reading, deciphering when it is enciphered, listing its
// games), the Qt dialog shown and drawn, each keystroke of a filter typed
// letter by letter (the list filtered and drawn again), a pattern, All and
// None; and takes the process's memory. Run on the offscreen platform.
//
// Usage: games_list DATABASE [WORD]
// Prints key=value lines: seconds, and memory in KiB (rss_* as the process
// holds it at that point, peak_kib its most).
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "tarn2lumora/games.h"
#include "tarn2lumora/process.h"
#include "ui/gamechooser.h"
#include "ui/qt/gamesdialog.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

long rssKib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

long peakKib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: games_list DATABASE [WORD]\n");
        return 2;
    }
    QApplication application(argc, argv);
    const std::string word = argc == 3 ? argv[2] : "dragon";
    std::printf("rss_start_kib=%ld\n", rssKib());

    tarn2lumora::ConversionRequest request;
    request.input_path = argv[1];
    const auto launcher = tarn2lumora::MakeSystemLauncher();
    std::unique_ptr<tarn2lumora::OpenedDatabase> opened;
    Clock::time_point start = Clock::now();
    const tarn2lumora::Status status = tarn2lumora::OpenedDatabase::Open(request, *launcher, &opened);
    const double open = secondsSince(start);
    if (!status.ok()) {
        std::fprintf(stderr, "games_list: %s\n", status.message().c_str());
        return 1;
    }
    std::printf("games=%zu\nopen_s=%.3f\nrss_opened_kib=%ld\n", opened->GameCount(), open, rssKib());

    start = Clock::now();
    GameChooser chooser(std::move(opened));
    GamesDialog dialog(chooser);
    dialog.show();
    QApplication::processEvents();
    dialog.grab();
    std::printf("dialog_s=%.3f\n", secondsSince(start));

    // A keystroke: the filter box changes, the list is filtered and drawn.
    const auto type = [&](const QString &text) {
        const Clock::time_point at = Clock::now();
        dialog.filterEdit->setText(text);
        QApplication::processEvents();
        dialog.grab();
        return secondsSince(at);
    };
    double slowest = 0, total = 0;
    for (std::size_t i = 1; i <= word.size(); ++i) {
        const double took = type(QString::fromStdString(word.substr(0, i)));
        slowest = std::max(slowest, took);
        total += took;
        std::printf("key_%zu_s=%.3f shown=%zu\n", i, took, chooser.shownCount());
    }
    std::printf("keys_slowest_s=%.3f\nkeys_mean_s=%.3f\n", slowest, total / double(word.size()));
    // Timed first: the count is read once the filter has run.
    const double pattern = type(QString::fromStdString("*" + word + "*"));
    std::printf("pattern_s=%.3f shown=%zu\n", pattern, chooser.shownCount());
    const double cleared = type(QString());
    std::printf("cleared_s=%.3f shown=%zu\n", cleared, chooser.shownCount());

    start = Clock::now();
    dialog.noneButton->click();
    dialog.grab();
    std::printf("none_s=%.3f\n", secondsSince(start));
    start = Clock::now();
    dialog.allButton->click();
    dialog.grab();
    std::printf("all_s=%.3f\n", secondsSince(start));

    // The last game selected: its cheat file shown beside the list.
    start = Clock::now();
    QTableView *view = dialog.gamesView;
    view->setCurrentIndex(view->model()->index(view->model()->rowCount() - 1, 0));
    dialog.grab();
    std::printf("preview_s=%.3f\n", secondsSince(start));
    std::printf("rss_end_kib=%ld\npeak_kib=%ld\n", rssKib(), peakKib());
    return 0;
}
