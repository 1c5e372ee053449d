// zu-cli merge, upload and xmodem: the bank merge, the MCU firmware upload
// and plain XMODEM transfers over the same core as the windows.
#include "CliFirmware.h"

#include "CliLink.h"

#include "board/AtomicFile.h"
#include "board/InputFile.h"
#include "board/TextUtil.h"
#include "firmware/FirmwareTexts.h"
#include "firmware/Receive.h"
#include "firmware/Upload.h"
#include "merge/HexMerge.h"

namespace zu::cli {

namespace {

// Banks from START:FILE arguments or the project. False with a message.
bool BankSettings(const Options& o, const ProjectData& project, const std::string& folder,
                  MergeSettings& s, std::string& error) {
    // Start from the defaults, so slots that the arguments below do not reach keep a defined
    // value.
    s = DefaultMergeSettings();
    // START:FILE arguments replace the project's banks as a whole. The two sources are never
    // mixed, and with neither there is nothing to merge.
    if (o.banks.empty()) {
        if (o.project.empty()) {
            error = "no banks given and no project";
            return false;
        }
        for (int k = 0; k < kMergeBanks; ++k) {
            const auto ku = static_cast<std::size_t>(k);
            MergeBank& b = s.banks[ku];
            b.enable = project.BankEn[ku] != 0;
            b.start = project.BankStart[ku];
            // Any stored type other than kBankBin is read as hex. Project file names are resolved
            // against the project's folder, while names from the command line are used as typed.
            b.type = project.BankType[ku] == kBankBin ? kBankBin : kBankHex;
            b.fileName = project.BankFileName[ku].empty()
                             ? std::string()
                             : ResolveAgainst(folder, project.BankFileName[ku]);
        }
        return true;
    }
    // Must come before the loop, which uses k as an index into s.banks.
    if (o.banks.size() > static_cast<std::size_t>(kMergeBanks)) {
        error = "at most 8 banks";
        return false;
    }
    for (std::size_t k = 0; k < o.banks.size(); ++k) {
        const std::string& a = o.banks[k];
        // The first colon splits, so FILE may hold colons of its own: "8000:C:\fw.bin" gives the
        // start "8000" and the file "C:\fw.bin". A colon at position 0 means an empty start.
        const auto colon = a.find(':');
        if (colon == std::string::npos || colon == 0) {
            error = "bad bank (START:FILE): " + a;
            return false;
        }
        const std::string start = a.substr(0, colon);
        // Each character must be a hex digit, so "0x8000" is refused for its x. The start stays
        // text, and its size is not checked here.
        for (char c : start)
            if (HexDigitValue(c) < 0) {
                error = "bad bank start (hexadecimal): " + a;
                return false;
            }
        std::string file = a.substr(colon + 1);
        // -1 stands for no prefix, which leaves the type to the file name.
        int type = -1;
        // A lower-case prefix forces the type whatever the extension: "8000:bin:image.dat" becomes
        // a binary bank with the file "image.dat". Both prefixes are four characters long, hence
        // substr(4).
        if (file.rfind("hex:", 0) == 0 || file.rfind("bin:", 0) == 0) {
            type = file[0] == 'h' ? kBankHex : kBankBin;
            file = file.substr(4);
        }
        // Tested after the prefix is cut off, so that "8000:hex:" is refused as well as "8000:".
        if (file.empty()) {
            error = "bad bank (START:FILE): " + a;
            return false;
        }
        // Slots are filled in argument order, starting at the first one.
        MergeBank& b = s.banks[k];
        b.enable = true;
        b.start = start;
        b.type = type >= 0 ? type : BankTypeForFileName(file);
        b.fileName = file;
    }
    return true;
}

// Runs the merge without writing; -1 when the image may be used, else the
// exit status (after the message).
int Merge(const Options& o, Link& link, MergeSettings& settings, MergeState& state,
          std::ostream& err) {
    std::string error;
    if (!BankSettings(o, link.project, link.state.folder, settings, error)) {
        err << "zu-cli: " << error << '\n';
        return kExitUsage;
    }
    // The flags are changed on a copy, so the caller gets its settings back as BankSettings filled
    // them, without the output choices made here.
    MergeSettings run = settings;
    run.save = false;
    run.fpgaDump = false;
    // The project's banks come with its Save setting: the upload and flash
    // flows write that output on every merge, as the window's flows do.
    if (o.verb != Verb::Merge && o.banks.empty() && !o.project.empty() &&
        link.project.BankSaveEn != 0 && !link.project.BankOutputFileName.empty()) {
        // The merge verb is kept out of this branch because runMerge writes its own output to
        // o.out. Banks given as arguments are kept out too, as the Save setting belongs to the
        // project's banks.
        run.save = true;
        run.outputType = link.project.BankSaveType == kBankBin ? kBankBin : kBankHex;
        run.outputFile = ResolveAgainst(link.state.folder, link.project.BankOutputFileName);
    }
    RunMerge(run, state, [&](const std::string& m) { link.prompts.message(m, {}); });
    for (const std::string& note : state.notes)
        err << "zu-cli: " << note << '\n';
    // The notes above are printed even when the image is refused. The general text is added only
    // when the merge gave neither data nor an error.
    if (!state.usable()) {
        if (!state.hasData && !state.error)
            err << "zu-cli: " << texts::kFileErrorInHexMerge << '\n';
        return kExitFailed;
    }
    // Callers test for r >= 0, so the go-ahead value has to stay negative, apart from the exit
    // statuses.
    return -1;
}

// Merges with saving off first and writes only a usable image, so a failed merge returns before
// the output file is touched.
int runMerge(const Options& o, Link& link, const RunEnvironment& env) {
    MergeSettings settings;
    MergeState state;
    if (const int r = Merge(o, link, settings, state, *env.err); r >= 0)
        return r;
    settings.save = true;
    settings.outputFile = o.out;
    // A format given on the command line wins, then the project's save type, then hex. The
    // project's type counts even when the banks came from arguments.
    const std::string format =
        !o.mergeFormat.empty()
            ? o.mergeFormat
            : (!o.project.empty() && link.project.BankSaveType == kBankBin ? "bin" : "hex");
    // "dump" only sets the extra flag. The output type then falls to hex, as for any format but
    // "bin".
    settings.fpgaDump = format == "dump";
    settings.outputType = format == "bin" ? kBankBin : kBankHex;
    if (!WriteMergeOutput(settings, state,
                          [&](const std::string& m) { link.prompts.message(m, {}); }))
        return kExitFailed;
    return kExitOk;
}

// The merge comes before the port is opened, so a bad bank or an unusable image ends the run
// without contact with the board.
int runUpload(const Options& o, Link& link, const RunEnvironment& env) {
    MergeSettings settings;
    MergeState state;
    if (const int r = Merge(o, link, settings, state, *env.err); r >= 0)
        return r;
    if (const int r = openPort(o, link, *env.err); r >= 0)
        return r;
    const UploadResult r = UploadOverLink(
        link, state, !o.noInit,
        [&](int percent, std::int64_t bytes, const std::string& message) {
            link.prompts.progress(link.pump.nowMs(), message + ": " + WithThousands(bytes) +
                                                         " bytes (" + std::to_string(percent) +
                                                         "%)");
        },
        [&env] { return env.interruptSignal() != 0; });
    // Wipe the progress line first, or the result would be printed onto its remains.
    link.prompts.clearProgress();
    // A signal that arrives once the upload is done does not turn success into failure. For other
    // outcomes the wording depends on whether the transfer itself was canceled.
    if (const int sig = env.interruptSignal(); sig != 0 && r.outcome != UploadOutcome::Done) {
        *env.err << InterruptedLine(sig, r.outcome == UploadOutcome::Canceled
                                             ? "upload canceled, CAN CAN sent to the board"
                                             : "upload stopped before the transfer")
                 << '\n';
        return kExitInterrupted;
    }
    if (r.outcome == UploadOutcome::Done) {
        *env.out << WithThousands(r.bytesSent) << " bytes sent\n" << std::flush;
        return kExitOk;
    }
    *env.err << "zu-cli: " << UploadFailureText(r, link) << '\n';
    return kExitFailed;
}

// The file is read and checked for content before the port is opened, so a wrong name or an empty
// file never reaches the board.
int runXmodemSend(const Options& o, Link& link, const RunEnvironment& env) {
    std::string bytes, why;
    if (!ReadInputFile(o.file, bytes, why)) {
        *env.err << "zu-cli: " << why << '\n';
        return kExitFailed;
    }
    const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    if (data.empty()) {
        *env.err << "zu-cli: " << o.file << " is empty: nothing to send\n";
        return kExitFailed;
    }
    if (const int r = openPort(o, link, *env.err); r >= 0)
        return r;
    // Progress on the terminal; an interrupt (Ctrl-C) cancels the run.
    struct View : IUploadView {
        View(Link& l, const RunEnvironment& e) : link(l), env(e) {}
        void progress(const UploadProgress& p) override {
            // Without a block total there is nothing useful to show, and "Block 0 of 0" is
            // avoided.
            if (p.blocks > 0)
                link.prompts.progress(link.pump.nowMs(), "Block " + std::to_string(p.block) +
                                                             " of " + std::to_string(p.blocks));
        }
        void terminalLine(const std::string& line) override { link.prompts.message(line, {}); }
        bool canceled() override { return env.interruptSignal() != 0; }
        // Held by reference: the view lives only inside this call, which both objects outlast.
        Link& link;
        const RunEnvironment& env;
    } view(link, env);
    PortUploadLink upload(link.rx, link.port, link.pump, link.terminal);
    const auto size = static_cast<std::int64_t>(data.size());
    const UploadResult r = SendXmodem(data.data(), size, 0, size, {}, upload, view);
    link.prompts.clearProgress();
    const std::string& port = link.project.link.Port;
    // The outcome decides here, not the signal, so Ctrl-C after the last block still reports the
    // bytes sent.
    switch (r.outcome) {
    case UploadOutcome::Done:
        *env.out << WithThousands(r.bytesSent) << " bytes sent\n" << std::flush;
        return kExitOk;
    case UploadOutcome::Canceled:
        *env.err << InterruptedLine(env.interruptSignal(),
                                    "XMODEM send canceled at block " + std::to_string(r.block) +
                                        " of " + std::to_string(r.blocks) + ", CAN CAN sent")
                 << '\n';
        return kExitInterrupted;
    case UploadOutcome::PortClosed:
        *env.err << "zu-cli: " << texts::kComPortConnectionError << " (" << port << " closed)\n";
        return kExitFailed;
    case UploadOutcome::TimedOut:
        *env.err << "zu-cli: " << texts::kXmodemTimeOut << " (" << port << ")\n";
        return kExitFailed;
    // The remaining outcomes are told apart only by the message that came with the result.
    default:
        *env.err << "zu-cli: " << r.message << '\n';
        return kExitFailed;
    }
}

int runXmodemReceive(const Options& o, Link& link, const RunEnvironment& env) {
    // OUT is checked before the sender is started: once its blocks are
    // acknowledged it counts the file as delivered.
    if (const std::string why = CannotReplace(o.out); !why.empty()) {
        *env.err << "zu-cli: " << CannotOpenFileMessage(o.out) << ": " << why << '\n';
        return kExitFailed;
    }
    if (const int r = openPort(o, link, *env.err); r >= 0)
        return r;
    // Progress on the terminal; an interrupt (Ctrl-C) cancels the run.
    struct View : IReceiveView {
        View(Link& l, const RunEnvironment& e) : link(l), env(e) {}
        void progress(const ReceiveProgress& p) override {
            // XMODEM does not tell the receiver the file size, so only a running count can be
            // shown.
            link.prompts.progress(link.pump.nowMs(), std::to_string(p.packets) + " blocks");
        }
        bool canceled() override { return env.interruptSignal() != 0; }
        Link& link;
        const RunEnvironment& env;
    } view(link, env);
    ReceiveOptions options;
    options.startCommand = o.startText;
    // The received data is held in memory and written only after a complete transfer, so a
    // canceled or failed run leaves an existing OUT as it was.
    const ReceiveResult r = RunReceive(link.engine, link.rx, link.port, link.pump, options, view);
    link.prompts.clearProgress();
    // The line mentions CAN CAN only while the port is open, since nothing can be sent through a
    // closed one.
    if (r.outcome == ReceiveOutcome::Canceled) {
        *env.err << InterruptedLine(env.interruptSignal(),
                                    "XMODEM receive canceled after " +
                                        std::to_string(r.progress.packets) + " blocks, " +
                                        (link.port.isOpen() ? "CAN CAN sent; " : "") + o.out +
                                        " not written")
                 << '\n';
        return kExitInterrupted;
    }
    if (r.outcome != ReceiveOutcome::Received) {
        *env.err << "zu-cli: " << ReceiveFailureText(r, link.project.link.Port, options) << '\n';
        return kExitFailed;
    }
    const auto& data = r.data;
    std::string why;
    // This can still fail after the early check, for example when the disk fills during the
    // transfer. The length is passed explicitly, so zero bytes in the data do not cut it short.
    if (!WriteFileAtomic(o.out,
                         std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                         &why)) {
        *env.err << "zu-cli: " << CannotOpenFileMessage(o.out) << ": " << why << '\n';
        return kExitFailed;
    }
    *env.out << WithThousands(static_cast<std::int64_t>(data.size())) << " bytes received\n"
             << std::flush;
    return kExitOk;
}

} // namespace

// Wraps the two callbacks in an IUploadView so that callers need not know that interface. The link
// must already be open.
UploadResult
UploadOverLink(Link& link, const MergeState& state, bool init,
               const std::function<void(int, std::int64_t, const std::string&)>& progress,
               const std::function<bool()>& canceled) {
    struct View : IUploadView {
        View(Link& l, const std::function<void(int, std::int64_t, const std::string&)>& p,
             const std::function<bool()>& c)
            : link(l), onProgress(p), onCanceled(c) {}
        void progress(const UploadProgress& p) override {
            // Calling an empty std::function throws, so both callbacks are tested before use. An
            // empty cancel means the upload is never canceled from here.
            if (onProgress)
                onProgress(p.percent, p.bytes, p.message);
        }
        void terminalLine(const std::string& line) override { link.prompts.message(line, {}); }
        bool canceled() override { return onCanceled && onCanceled(); }
        Link& link;
        // References to the caller's functions, valid because the upload finishes before this call
        // returns.
        const std::function<void(int, std::int64_t, const std::string&)>& onProgress;
        const std::function<bool()>& onCanceled;
    } view(link, progress, canceled);
    PortUploadLink upload(link.rx, link.port, link.pump, link.terminal);
    // Marks the port as taken by the transfer for exactly the time RunUpload runs. A new early
    // return between the two stores would leave the mark set.
    link.engine.portOwnedByTransfer.store(true);
    const UploadResult r = RunUpload(state, init, upload, view);
    link.engine.portOwnedByTransfer.store(false);
    return r;
}

std::string UploadFailureText(const UploadResult& r, const Link& link) {
    const std::string& port = link.project.link.Port;
    if (r.message.empty())
        return std::string(texts::kComPortConnectionError) + " (" + port + ")";
    // The window's words, then the port and what the board did not say.
    if (r.outcome == UploadOutcome::BootLoaderFailed)
        return r.message + " (" + port + ": the boot loader never answered \"" +
               texts::kBootReadyMark + "\")";
    // Names the port once: a message that already holds it is returned unchanged. An empty port
    // name is found in any string, so no empty brackets are added.
    if (r.message.find(port) == std::string::npos)
        return r.message + " (" + port + ")";
    return r.message;
}

// Only the merged state goes back to the caller. The settings are dropped, but o.verb still
// decides whether the project's own output file is written.
int MergeForVerb(const Options& o, Link& link, MergeState& state, std::ostream& err) {
    MergeSettings settings;
    return Merge(o, link, settings, state, err);
}

int RunFirmwareVerb(const Options& o, Link& link, const RunEnvironment& env) {
    switch (o.verb) {
    case Verb::Merge:
        return runMerge(o, link, env);
    case Verb::Upload:
        return runUpload(o, link, env);
    case Verb::Xmodem:
        // Any action other than "send" runs the receive.
        return o.xmodemAction == "send" ? runXmodemSend(o, link, env)
                                        : runXmodemReceive(o, link, env);
    // Other verbs get the usage status without a message.
    default:
        return kExitUsage;
    }
}

} // namespace zu::cli
