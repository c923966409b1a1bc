// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
// Ozvenka: the program entry.

#include "Application.h"
#include "AudioEngine.h"
#include "AudioFile.h"
#include "BlockingPool.h"
#include "CueOptions.h"
#include "CueSheet.h"
#include "Displays.h"
#include "FileAccess.h"
#include "IniStore.h"
#include "LoudnessCache.h"
#include "MainForm.h"
#include "MediaScan.h"
#include "SettingsLocation.h"
#include "SingleInstance.h"
#include "Thumbnail.h"
#include "ThumbnailCache.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

int g_signalFd[2] = {-1, -1};
// Set once the settings have been written for the last time: from then on a signal ends the
// process at once, whatever is still shutting down (with this exit status).
volatile std::sig_atomic_t g_finalExitCode = -1;

// The board that runs, while it runs. Losing the X server (a crashed session, a remote display
// dropped) ends the program from inside the toolkit with exit(): the change made in the last
// seconds, still waiting for its delayed write, is written on the way out.
ozv::TMainForm* g_runningForm = nullptr;

extern "C" void writeSettingsAtExit()
{
    if (!g_runningForm) return;
    QString error;
    if (!g_runningForm->writeSettingsNow(&error))
        std::fprintf(stderr, "ozvenka: %s\n", qUtf8Printable(error));
    g_runningForm = nullptr;
}

extern "C" void onSignal(int)
{
    if (g_finalExitCode >= 0) ::_exit(g_finalExitCode);
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalFd[0], &c, 1);
}

void print(std::FILE* f, const QString& text)
{
    std::fputs(text.toUtf8().constData(), f);
}

// The pictures of a show folder that decode, found on every core.
QSet<QString> showablePictures(const QString& folder)
{
    QStringList files;
    for (const ozv::MediaGroup& group :
         ozv::scanBoard(ozv::normalizeFolder(folder), ozv::kPictureExtensions))
        files += group.files;
    std::vector<char> ok(std::size_t(files.size()), 0);
    std::atomic<qsizetype> next{0};
    std::vector<std::thread> workers;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < std::min<unsigned>(cores, unsigned(files.size())); ++i)
        workers.emplace_back([&] {
            for (qsizetype k; (k = next.fetch_add(1)) < files.size();)
                ok[std::size_t(k)] =
                    !ozv::cachedThumbnail(files.at(k), ozv::kThumbnailBox).isNull();
        });
    for (std::thread& t : workers)
        t.join();
    QSet<QString> out;
    for (qsizetype k = 0; k < files.size(); ++k)
        if (ok[std::size_t(k)]) out.insert(files.at(k));
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << ozv::decodeFileName(argv[i]); // a folder name need not be UTF-8
    const ozv::CommandLine cmd = ozv::parseCommandLine(args);
    if (!cmd.error.isEmpty()) {
        print(stderr, QStringLiteral("ozvenka: %1\n").arg(cmd.error));
        return 2;
    }
    if (cmd.help) {
        print(stdout, ozv::usageText());
        return 0;
    }
    if (cmd.version) {
        print(stdout, QStringLiteral("ozvenka %1\n").arg(QStringLiteral(OZV_VERSION)));
        return 0;
    }
    if (cmd.cueSheetFolder) {
        const QString folder = *cmd.cueSheetFolder;
        if (ozv::fileKind(folder) != ozv::FileKind::Directory) {
            print(stderr, QStringLiteral("ozvenka: složka \"%1\" neexistuje.\n")
                              .arg(ozv::readableName(folder)));
            return 2;
        }
        // Every picture is looked at first, on every core, through the thumbnail cache (the
        // second sheet of a show decodes none of them).
        const QSet<QString> showable = showablePictures(folder);
        // Each sound's loop and fade-in from the settings, and its loudness once the program
        // has measured it (nothing is measured here).
        ozv::IniStore settings;
        try {
            settings = ozv::IniStore(ozv::locateSettingsFile(cmd));
        } catch (const ozv::IniLoadError&) {
        }
        ozv::LoudnessCache loudness;
        const auto notes = [&settings, &loudness](const QString& file) {
            QStringList parts;
            if (const QString o = ozv::describeCueOptions(ozv::readCueOptions(settings, file));
                !o.isEmpty())
                parts << o;
            const QFileInfo info(file);
            if (const auto f =
                    loudness.find(file, info.size(), info.lastModified().toMSecsSinceEpoch()))
                parts << ozv::loudnessText(f->integratedLufs, f->truePeakDb);
            return parts.join(QStringLiteral(", "));
        };
        print(stdout,
              ozv::cueSheet(
                  folder,
                  [](const QString& path, QString* reason) {
                      return ozv::audio::probeAudioFile(path, reason).has_value();
                  },
                  [&showable](const QString& path) { return showable.contains(path); }, notes));
        return 0;
    }

    ozv::TApplication app(argc, argv);
    // A second board on the same settings file would lose the first one's changes: the one
    // that runs comes to the front instead.
    const QString settingsPath = ozv::locateSettingsFile(cmd);
    ozv::TSingleInstance single(settingsPath);
    if (single.otherRunning()) {
        print(stderr, QStringLiteral("ozvenka: se souborem nastavení \"%1\" už Ozvenka běží; "
                                     "její okno jde do popředí.\n")
                          .arg(ozv::readableName(settingsPath)));
        return 0;
    }
    ozv::audio::AudioEngine engine(ozv::audio::AudioEngine::Mode::Device);
    ozv::ScreenDisplays displays;

    std::unique_ptr<ozv::TMainForm> form;
    try {
        form = std::make_unique<ozv::TMainForm>(engine, displays, settingsPath, cmd.folder);
    } catch (const ozv::IniLoadError& e) {
        print(stderr, QStringLiteral("ozvenka: %1\n").arg(e.message()));
        QMessageBox::critical(nullptr, QStringLiteral("Ozvenka"), e.message());
        return 1;
    }
    app.showError = [&form](const QString& m) { form->reportError(m); };
    single.raise = [&form] {
        if (!form) return;
        form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
        form->raise();
        form->activateWindow();
    };
    QObject::connect(form.get(), &ozv::TMainForm::closed, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    app.setQuitOnLastWindowClosed(false);

    // SIGINT, SIGTERM and SIGHUP close the window without asking (once no thumbnail is being
    // decoded), so the settings are written; a second signal writes them and ends at once.
    std::unique_ptr<QSocketNotifier> notifier;
    int signalCount = 0;
    QTimer retryClose;
    retryClose.setInterval(100);
    QObject::connect(&retryClose, &QTimer::timeout, form.get(),
                     [&form] { form->quitWithoutAsking(); });
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFd) == 0) {
        notifier = std::make_unique<QSocketNotifier>(g_signalFd[1], QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [&] {
            char c;
            [[maybe_unused]] const ssize_t n = ::read(g_signalFd[1], &c, 1);
            if (++signalCount > 1) {
                QString error;
                const bool written = form->writeSettingsNow(&error);
                if (!written) print(stderr, QStringLiteral("ozvenka: %1\n").arg(error));
                std::fflush(nullptr);
                std::_Exit(written ? 0 : 1);
            }
            retryClose.start();
            form->quitWithoutAsking();
        });
        struct sigaction sa
        {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(SIGINT, &sa, nullptr);
        sigaction(SIGTERM, &sa, nullptr);
        sigaction(SIGHUP, &sa, nullptr); // the terminal it was started from closed
    }

    // A final write that fails is said on stderr (by the window) and in the exit status.
    bool finalWriteFailed = false;
    form->finalWriteFailed = [&finalWriteFailed] { finalWriteFailed = true; };
    form->showMaximized();
    g_runningForm = form.get();
    std::atexit(writeSettingsAtExit);
    int rc = app.exec();
    g_runningForm = nullptr;
    form.reset(); // writes the settings
    if (finalWriteFailed && rc == 0) rc = 1;
    g_finalExitCode = rc;
    // A read that hangs in a file that does not answer (a share gone, a stick half pulled)
    // cannot be cancelled; its thread is left behind, and the process ends without waiting
    // for it (the kernel ends the read with the process).
    engine.abandonReads();
    if (ozv::BlockingPool::leftBehind() > 0) {
        std::fflush(nullptr);
        std::_Exit(rc);
    }
    return rc;
}
