// Bytes from the board: the receive path must take anything, in any split,
// and the pane's deltas must always rebuild the model's text exactly.
#include "board/Prompts.h"
#include "board/ReceivePath.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
class NoPrompts : public zu::IPrompts {
public:
    void message(const std::string&, const std::string&) override {}
    zu::Answer question(const std::string&, const std::string&, zu::Buttons) override {
        return zu::Answer::Cancel;
    }
    std::optional<std::string> chooseOpenFile(const zu::FileChoice&) override { return {}; }
    std::optional<std::string> chooseSaveFile(const zu::FileChoice&) override { return {}; }
};

void applyDelta(std::string& view, const zu::TerminalModel::Delta& d) {
    if (d.removeBack > view.size())
        std::abort();
    view.resize(view.size() - d.removeBack);
    if (d.removeFront > view.size())
        std::abort();
    view.erase(0, d.removeFront);
    view += d.append;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    NoPrompts prompts;
    zu::TerminalModel model;
    zu::ReplyRing ring;
    zu::ReceivePath rx(model, ring, prompts);
    // The first byte chooses the line mode and the size of the receive events.
    rx.setLineMode(data[0] & 1);
    const std::size_t chunk = 1 + (data[0] >> 1);
    const std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string view;
    for (std::size_t pos = 0; pos < in.size(); pos += chunk) {
        rx.handleReceived(in.substr(pos, chunk));
        if (pos % (chunk * 3) == 0)
            applyDelta(view, model.takeDelta());
    }
    applyDelta(view, model.takeDelta());
    if (view != model.text())
        std::abort();
    if (model.lineCount() > zu::TerminalModel::kMaxLines + 1)
        std::abort();
    const int w = ring.writePos();
    if (w < 0 || w >= zu::ReplyRing::kSize)
        std::abort();
    return 0;
}
