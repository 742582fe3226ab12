// Mutated interface files: any bytes load or fail with an error naming the file, never
// crash; what loads is a tree the kit lays out.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/controller/ViewController.h"
#include "interface/kit/foundation/Bundle.h"
#include "interface/kit/nib/Nib.h"
#include "interface/kit/view/Label.h"

using namespace Vyx;

namespace
{
// Takes the place of the Core's report output, so that malformed input does not fill the log.
int quiet(int, const char*) { return 0; }

struct Owner : Kit::NibConnectable
{
    // One slot each for a plain view, two derived views and a screen, so both branches of the
    // typed outlet cast are reached.
    std::shared_ptr<Kit::View> view;
    std::shared_ptr<Kit::Label> label;
    std::shared_ptr<Kit::Button> button;
    std::shared_ptr<Kit::ViewController> screen;
    void registerNibConnections(Kit::NibConnections& c) override
    {
        c.outlet("view", view);
        c.outlet("label", label);
        c.outlet("button", button);
        c.outlet("screen", screen);
        c.action("tapped", [](Kit::Control&) {});
    }
    const char* nibClassName() const override { return "FuzzOwner"; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A function's static is initialised once, so the Core is registered on the first input and
    // stays up for the later ones.
    static bool started = []
    {
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        Core::kqReportHandler::setOutputFunction(&quiet);
        return true;
    }();
    (void)started;
    static Kit::Bundle bundle("/nonexistent-fuzz-bundle");
    Owner owner;
    Kit::NibContents contents;
    std::string error;
    // The length is passed because the input has no terminator and may hold zero bytes.
    const std::string text(reinterpret_cast<const char*>(data), size);
    // On failure, rfind from position 0 tests the prefix, and the trap turns a message without it
    // into a crash the fuzzer records.
    if (Kit::Nib::loadText(text, "fuzz.kqx", &owner, contents, error, &bundle))
    {
        for (const auto& v : contents.views)
            v->layoutIfNeeded();
        for (const auto& c : contents.controllers)
            (void)c->view();
        // A file can load without setting this outlet.
        if (owner.button)
            owner.button->sendActions(Kit::kTouchUpInside);
    }
    else if (error.rfind("fuzz.kqx: ", 0) != 0)
        __builtin_trap();
    return 0;
}
