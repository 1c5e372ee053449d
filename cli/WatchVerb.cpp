#include "WatchVerb.h"

#include "CliLink.h"
#include "CliRunner.h"

#include "board/AtomicFile.h"
#include "board/RegisterCommands.h"
#include "board/SimulationImage.h"
#include "panels/PanelConfig.h"
#include "panels/PanelEngine.h"
#include "watch/WatchLog.h"
#include "watch/WatchSampler.h"

#include <csignal>
#include <filesystem>
#include <ostream>

namespace zu::cli {

namespace {

// Ctrl-C (and a polite kill) ends the run after the sample under way, so the
// rows so far are written whole. The previous handlers come back afterwards.
volatile std::sig_atomic_t g_stop = 0;

extern "C" void requestStop(int) {
    g_stop = 1;
}

class StopOnSignal {
  public:
    StopOnSignal() {
        g_stop = 0;
        struct sigaction sa {};
        sa.sa_handler = requestStop;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &m_oldInt);
        sigaction(SIGTERM, &sa, &m_oldTerm);
    }
    ~StopOnSignal() {
        sigaction(SIGINT, &m_oldInt, nullptr);
        sigaction(SIGTERM, &m_oldTerm, nullptr);
    }
    bool requested() const { return g_stop != 0; }

  private:
    struct sigaction m_oldInt {};
    struct sigaction m_oldTerm {};
};

} // namespace

int RunWatch(const WatchOptions& w, const Options& o, Link& link, const RunEnvironment& env) {
    std::ostream& err = *env.err;
    // Items first: a typing error fails before the port opens.
    std::unique_ptr<panels::PanelEngine> panel;
    SimulationImage image; // the command line never simulates
    if (!w.panel.empty()) {
        const LinkSettings& s = link.project.link;
        panels::LoadOptions options;
        options.chipSelection = link.project.QM70xx;
        options.defaultAddress = s.I2CAddress;
        options.defaultPageRegister = s.IncludePage != 0 ? s.PageIndex : -1;
        panels::PanelConfig config;
        if (!panels::LoadConfiguration(w.panel, options, config)) {
            for (const std::string& m : config.messages)
                err << "zu-cli: " << m << '\n';
            return kExitFailed;
        }
        panels::PanelLink pl{link.engine,
                             link.rx,
                             link.pump,
                             link.prompts,
                             link.project.link,
                             image,
                             [] { return false; },
                             [&link] { return link.project.link.Port; }};
        panel = std::make_unique<panels::PanelEngine>(std::move(config), std::move(pl));
    }
    std::vector<WatchItem> items;
    for (const std::string& text : w.items) {
        WatchItem item;
        std::string why = ParseWatchItem(text, link.project.link, item);
        if (!why.empty() && panel && text.find(':') == std::string::npos)
            why = WatchItemFromPanel(text, *panel, item);
        if (!why.empty()) {
            err << "zu-cli: " << why << '\n';
            return kExitUsage;
        }
        items.push_back(std::move(item));
    }
    if (!w.csv.empty() && std::filesystem::is_directory(w.csv)) {
        err << "zu-cli: " << w.csv << " is a folder\n";
        return kExitFailed;
    }
    if (const int r = openPort(o, link, err); r >= 0)
        return r;
    link.rx.setLineMode(link.project.link.DisplayDebugString != 0);
    link.prompts.holding = true; // the engine's messages, summed up at the end

    WatchSampler sampler(link.engine, link.ring, link.pump, image, [] { return false; });
    sampler.setItems(items);
    WatchLog log;
    log.reset(w.items);
    if (w.csv.empty())
        *env.out << log.csvHeader() << std::flush;

    StopOnSignal stop;
    const std::int64_t start = link.pump.nowMs();
    const std::int64_t end = w.durationS > 0 ? start + w.durationS * 1000 : -1;
    std::int64_t due = start;
    bool lost = false;
    while (!stop.requested()) {
        if (w.count > 0 && long(log.samples().size()) >= w.count)
            break;
        const std::int64_t now = link.pump.nowMs();
        if (end >= 0 && now >= end)
            break;
        if (now < due) {
            link.pump.waitFor(int(std::min<std::int64_t>(due - now, 20)));
            continue;
        }
        WatchSample sample;
        sample.timeMs = WallClockMs();
        const SampleOutcome outcome = sampler.sample(sample.values);
        if (outcome == SampleOutcome::Lost) {
            lost = true;
            break;
        }
        if (outcome == SampleOutcome::Busy)
            continue; // cannot happen here: nothing else sends
        if (w.csv.empty())
            *env.out << WatchLog::csvRow(sample) << std::flush;
        log.add(std::move(sample));
        // The next sample is due one interval after this one was; a sample
        // that took longer than the interval is followed at once, and the
        // ticks it overran are not made up.
        due += w.intervalMs;
        if (due < link.pump.nowMs())
            due = link.pump.nowMs();
    }

    int status = kExitOk;
    if (lost) {
        err << "zu-cli: " << link.portLostText() << '\n';
        status = kExitFailed;
    } else if (!log.anyRead()) {
        const std::string first =
            ReadCommandLine(items.front().device, items.front().fields.front().reg());
        err << "zu-cli: " << NoAnswerText(first, link.project.link.Port) << '\n';
        status = kExitFailed;
    } else if (!log.everyItemRead()) {
        for (std::size_t k = 0; k < items.size(); ++k)
            if (!log.stats(k).current)
                err << "zu-cli: " << items[k].text << " was never read\n";
        status = kExitFailed;
    }
    // Rows that were read are kept even when the link went later; a board
    // that never answered leaves an existing file as it was.
    if (!w.csv.empty() && log.anyRead()) {
        std::string why;
        if (!WriteFileAtomic(w.csv, log.csvText(), &why)) {
            err << "zu-cli: " << CannotOpenFileMessage(w.csv) << ": " << why << '\n';
            return kExitFailed;
        }
    }
    return status;
}

} // namespace zu::cli
