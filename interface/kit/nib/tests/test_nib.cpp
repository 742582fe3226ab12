// Interface files: a tree built with its properties, outlets and actions; the load errors,
// each naming the file and the name; a file built by code read back; a screen loading its nib;
// a file read once for many loads, and again after a reload.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <typeinfo>
#include <png.h>
#include <string>
#include <unistd.h>

#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/tests/support_source_path.h"
#include "engine/core/text/kqXmlOutput.h"
#include "interface/kit/control/ActivityIndicator.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/control/TableView.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/controller/NavigationController.h"
#include "interface/kit/foundation/Bundle.h"
#include "interface/kit/nib/Nib.h"
#include "interface/kit/nib/NibRecords.h"
#include "interface/kit/view/Label.h"
#include "interface/kit/view/Window.h"

using namespace Vyx::Kit;
using namespace Vyx::Core;
namespace fs = std::filesystem;

namespace
{

// A file's owner with two outlets and one action.
struct Owner : NibConnectable
{
    std::shared_ptr<Label> label;
    std::shared_ptr<Button> button;
    std::shared_ptr<ViewController> screen;
    int taps = 0;
    void registerNibConnections(NibConnections& c) override
    {
        c.outlet("label", label);
        c.outlet("button", button);
        c.outlet("screen", screen);
        // The action captures this owner by its address, so the owner has to outlive the controls
        // that a load connects to it.
        c.action("tapped", [this](Control&) { ++taps; });
    }
    // Errors about a missing outlet or action quote this name, so the expected texts below depend
    // on it.
    const char* nibClassName() const override { return "TestOwner"; }
};

// The record snippets below are bodies alone; this puts the root element round them to make a
// whole file.
std::string nib(const std::string& body) { return "<kqx>\n" + body + "</kqx>\n"; }

// Three records hang under the root view in the order title, ok, spin, and screenView hangs under
// the screen, so a load hands out one view and one controller. The outlets give no source and the
// action no target, which makes the owner both. The action gives no event either, so the default
// of touch up inside is under test as well.
const char* kGood = R"(
	<object refname="root" type="NibView" root="true">
		<var name="_frame"><arrayitem value="0"/><arrayitem value="0"/><arrayitem value="320"/><arrayitem value="480"/></var>
		<var name="_backgroundColour" value="#102030"/>
		<var name="_tag" value="7"/>
	</object>
	<object refname="title" type="NibLabel" root="true">
		<var name="_parent" ref="this.root"/>
		<var name="_text" value="Hello"/>
		<var name="_fontName" value="HelveticaNeue"/>
		<var name="_fontSize" value="14"/>
		<var name="_alignment" value="Center"/>
		<var name="_lines" value="2"/>
		<var name="_tag" value="1"/>
	</object>
	<object refname="ok" type="NibButton" root="true">
		<var name="_parent" ref="this.root"/>
		<var name="_frame"><arrayitem value="10"/><arrayitem value="20"/><arrayitem value="100"/><arrayitem value="40"/></var>
		<var name="_titles"><arrayitem value="OK"/><arrayitem value="OK!"/></var>
		<var name="_titleColours"><arrayitem value="#ffffffff"/></var>
		<var name="_selected" value="true"/>
	</object>
	<object refname="spin" type="NibActivityIndicator" root="true">
		<var name="_parent" ref="this.root"/>
		<var name="_style" value="Gray"/>
		<var name="_hidden" value="true"/>
	</object>
	<object refname="screen" type="NibController" root="true">
		<var name="_title" value="Second"/>
	</object>
	<object refname="screenView" type="NibView" root="true">
		<var name="_parent" ref="this.screen"/>
		<var name="_alpha" value="0.5"/>
	</object>
	<object refname="o1" type="NibOutlet" root="true">
		<var name="_name" value="label"/>
		<var name="_destination" ref="this.title"/>
	</object>
	<object refname="o2" type="NibOutlet" root="true">
		<var name="_name" value="button"/>
		<var name="_destination" ref="this.ok"/>
	</object>
	<object refname="o3" type="NibOutlet" root="true">
		<var name="_name" value="screen"/>
		<var name="_destination" ref="this.screen"/>
	</object>
	<object refname="a1" type="NibAction" root="true">
		<var name="_control" ref="this.ok"/>
		<var name="_action" value="tapped"/>
	</object>
)";

// Every test gets a new fixture, with a temporary folder of its own that serves as the bundle.
// Files written by one test cannot be found by another.
struct NibTest : ::testing::Test
{
    fs::path dir;
    std::unique_ptr<Bundle> bundle;
    void SetUp() override
    {
        kqCoreRegister(kqCoreHeaderVersion); // held: each load's own hold is then cheap
        // mkdtemp writes the folder's final name over the X characters, so this has to be a
        // writable array and not a pointer to a literal.
        char t[] = "/tmp/nib-test-XXXXXX";
        dir = mkdtemp(t);
        bundle = std::make_unique<Bundle>(dir.string());
    }
    void TearDown() override
    {
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not stop the Core from being released below.
        std::error_code ec;
        fs::remove_all(dir, ec);
        kqCoreUnregister();
    }
    void write(const std::string& name, const std::string& text)
    {
        // The stream is a temporary, closed at the end of this statement, so the whole text is on
        // disk before the caller goes on to load it. Binary mode keeps the bytes as given.
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    void writePicture(const std::string& name)
    {
        // libpng's simplified interface wants the structure zeroed and its version set before use.
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = 2;
        image.height = 2;
        image.format = PNG_FORMAT_RGBA;
        // Four pixels of four bytes each, 2 x 2 x 4 = 16: red, green, blue and white, all opaque.
        const uint8_t px[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
        // A row stride of 0 lets libpng work it out from the width and format. The call answers 0
        // on failure. An ASSERT in a helper leaves the helper alone; the test that called it runs
        // on, marked as failed.
        ASSERT_NE(png_image_write_to_file(&image, (dir / name).c_str(), 0, px, 0, nullptr), 0);
    }
};

} // namespace

TEST_F(NibTest, BuildsTheTreeWithItsPropertiesOutletsAndActions)
{
    Owner owner;
    NibContents contents;
    std::string error;
    ASSERT_TRUE(Nib::loadText(nib(kGood), "Good.kqx", &owner, contents, error, bundle.get())) << error;
    // The root is the one view without a parent. The label, button and spinner are reached through
    // it, and screenView through its screen, so none of them is listed here.
    ASSERT_EQ(contents.views.size(), 1u);
    ASSERT_EQ(contents.controllers.size(), 1u);
    View& root = *contents.views[0];
    EXPECT_EQ(root.frame().size.width, 320);
    EXPECT_EQ(root.tag(), 7);
    // Green is the middle pair of #102030: 0x20 is 32, and 32 / 255 is about 0.125.
    EXPECT_FLOAT_EQ(root.backgroundColour().g, float(0x20) / 255);
    ASSERT_EQ(root.subviews().size(), 3u);
    ASSERT_TRUE(owner.label);
    // The outlet has to hold the very object in the tree, not an equal one. Subviews follow the
    // file's order, so the title is at 0 and the spinner, looked up further down, at 2.
    EXPECT_EQ(owner.label.get(), root.subviews()[0].get());
    EXPECT_EQ(owner.label->text(), "Hello");
    EXPECT_EQ(owner.label->style().font.name, "HelveticaNeue");
    EXPECT_EQ(owner.label->style().font.size, 14);
    EXPECT_EQ(owner.label->style().alignment, TextAlignment::Center);
    EXPECT_EQ(owner.label->style().lines, 2);
    ASSERT_TRUE(owner.button);
    EXPECT_TRUE(owner.button->isSelected());
    EXPECT_EQ(owner.button->titleForState(kStateNormal), "OK");
    // The second item of _titles belongs to the highlighted state. The file gives two of the four
    // items, so a short array has to load too.
    EXPECT_EQ(owner.button->titleForState(kStateHighlighted), "OK!");
    auto* spinner = dynamic_cast<ActivityIndicator*>(root.subviews()[2].get());
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(spinner->style(), ActivityIndicator::Style::Gray);
    EXPECT_TRUE(spinner->isHidden());
    ASSERT_EQ(owner.screen, contents.controllers[0]);
    EXPECT_EQ(owner.screen->title(), "Second");
    // Checked before view() is called, since asking for the view would itself make one. It is
    // already there because the view record under the screen supplied it.
    ASSERT_TRUE(owner.screen->isViewLoaded());
    EXPECT_FLOAT_EQ(owner.screen->view()->alpha(), 0.5f);
    // Two events are sent and one tap is counted: the action is connected for touch up inside, so
    // the touch down must not reach it.
    owner.button->sendActions(kTouchUpInside);
    owner.button->sendActions(kTouchDown);
    EXPECT_EQ(owner.taps, 1);
}

TEST_F(NibTest, ErrorsNameTheFileAndTheNameAndSetNothing)
{
    writePicture("here.png");
    // This file exists but does not decode, which gives a different error from a picture that is
    // not there at all.
    write("broken.png", "not a picture");
    const std::string view = R"(<object refname="v" type="NibView" root="true"/>)";
    const std::string button = R"(<object refname="b" type="NibButton" root="true"/>)";
    // Put in front of most cases below. It is valid on its own and would set the owner's label, so
    // a label left empty shows that a later fault in the file undid the whole load. The outlet
    // comes before the label it points to, so a reference to a later record has to resolve as
    // well.
    const std::string setLabel = R"(<object refname="o" type="NibOutlet" root="true"><var name="_name" value="label"/><var name="_destination" ref="this.l"/></object><object refname="l" type="NibLabel" root="true"/>)";
    const struct
    {
        // The error is the expected start of the message, not all of it: the case for broken.png
        // stops after the colon, where the reason for the failed decoding follows.
        std::string body, error;
    } cases[] = {
        {setLabel + R"(<object refname="o2" type="NibOutlet" root="true"><var name="_name" value="nope"/><var name="_destination" ref="this.l"/></object>)",
         "Bad.kqx: no outlet 'nope' in TestOwner"},
        {setLabel + button + R"(<object refname="a" type="NibAction" root="true"><var name="_control" ref="this.b"/><var name="_action" value="nope"/></object>)",
         "Bad.kqx: no action 'nope' in TestOwner"},
        {setLabel + R"(<object refname="x" type="NibView" root="true"><var name="_className" value="NoSuchView"/></object>)",
         "Bad.kqx: no view class NoSuchView"},
        {setLabel + R"(<object refname="s" type="NibController" root="true"><var name="_className" value="NoSuchScreen"/></object>)",
         "Bad.kqx: no class NoSuchScreen"},
        {setLabel + R"(<object refname="x" type="NibLabel" root="true"><var name="_className" value="Button"/></object>)",
         "Bad.kqx: class Button is no Label"},
        {setLabel + R"(<object refname="o2" type="NibOutlet" root="true"><var name="_name" value="button"/><var name="_destination" ref="this.l"/></object>)",
         "Bad.kqx: outlet 'button' does not take the NibLabel of the file"},
        {setLabel + R"(<object refname="x" type="NibImageView" root="true"><var name="_image" value="missing.png"/></object>)",
         "Bad.kqx: no image missing.png"},
        {setLabel + R"(<object refname="x" type="NibImageView" root="true"><var name="_image" value="broken.png"/></object>)",
         "Bad.kqx: image broken.png: "},
        {setLabel + R"(<object refname="x" type="NibView" root="true"><var name="_backgroundColour" value="red"/></object>)",
         "Bad.kqx: _backgroundColour 'red' is no colour"},
        {setLabel + R"(<object refname="s" type="NibNavigationController" root="true"/>)",
         "Bad.kqx: navigation controller NibNavigationController has no screen under it"},
        {R"(<object refname="o" type="NibOutlet" root="true"><var name="_name" value="label"/></object>)",
         "Bad.kqx: holds no view or screen"},
        {view + R"(<object refname="o" type="NibOutlet" root="true"><var name="_name" value="label"/></object>)",
         "Bad.kqx: outlet 'label' of TestOwner names no root record of the file"},
        {setLabel + R"(<object refname="a" type="NibAction" root="true"><var name="_control" ref="this.l"/><var name="_action" value="tapped"/></object>)",
         "Bad.kqx: action 'tapped': NibLabel is no control"},
        {setLabel + R"(<object refname="x" type="NibView" root="true">)", "Bad.kqx: is no interface file"},
        {setLabel + R"(<object refname="x" type="NoSuchRecord" root="true"/>)", "Bad.kqx: no registered class NoSuchRecord"},
    };
    for (const auto& c : cases)
    {
        // A new owner and new contents for each case, so that nothing set by one can hide or fake
        // a result in the next.
        Owner owner;
        NibContents contents;
        std::string error;
        EXPECT_FALSE(Nib::loadText(nib(c.body), "Bad.kqx", &owner, contents, error, bundle.get())) << c.error;
        // rfind with position 0 matches only at the start, so the file's name has to come first in
        // the message.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_FALSE(owner.label) << c.error;
        EXPECT_TRUE(contents.views.empty() && contents.controllers.empty());
    }
    std::string error;
    NibContents contents;
    // No owner is given, yet the error is about the file: a missing file is reported before an
    // owner matters.
    EXPECT_FALSE(Nib::load("Absent", nullptr, contents, error, bundle.get()));
    EXPECT_EQ(error, "Absent.kqx: no such interface file");
    // The outlet in setLabel has no source and so means the owner. With a null owner that is an
    // error, not an outlet passed over.
    EXPECT_FALSE(Nib::loadText(nib(setLabel), "NoOwner.kqx", nullptr, contents, error, bundle.get()));
    EXPECT_EQ(error, "NoOwner.kqx: outlet 'label': the file has no owner");
    // The good image loads.
    Owner owner;
    ASSERT_TRUE(Nib::loadText(nib(setLabel + R"(<object refname="x" type="NibImageView" root="true"><var name="_image" value="here.png"/></object>)"),
                              "Image.kqx", &owner, contents, error, bundle.get()))
        << error;
    // Neither record has a parent, so both are listed in file order: the label from setLabel
    // first, the image view last.
    auto* image = dynamic_cast<ImageView*>(contents.views.back().get());
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(image->image());
    EXPECT_EQ(image->image()->pixelWidth(), 2);
}

TEST_F(NibTest, AFileBuiltByCodeReadsBack)
{
    // Here records are made by hand before any load has run, so their classes are registered
    // explicitly.
    registerNibClasses();
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    auto* window = NibView::instantiateFromPool(nullptr);
    // The record is a plain NibView; the class name alone makes it build a Window.
    window->_className = "Window";
    // Items 2 and 3 of the frame are the width and the height.
    window->_frame[2] = 320;
    window->_frame[3] = 480;
    auto* nav = NibNavigationController::instantiateFromPool(nullptr);
    nav->_navigationBarHidden = true;
    auto* first = NibController::instantiateFromPool(nullptr);
    // A navigation controller needs at least one screen under it, or the load fails with the error
    // tested above.
    first->_parent = nav;
    first->_title = "First";
    auto* cell = NibTableViewCell::instantiateFromPool(nullptr);
    cell->_reuseIdentifier = "Row";
    cell->_parent = window;
    auto* outlet = NibOutlet::instantiateFromPool(nullptr);
    outlet->_name = "screen";
    outlet->_destination = nav;
    auto* images = NibImageNames::instantiateFromPool(nullptr);
    images->append(kqStringRef("extra.png"));
    // Objects and names are matched by position, and the loop below counts to six, so a record
    // added here needs a name and a higher count. The screen and the cell come after their
    // parents.
    kqObject* all[] = {window, nav, first, cell, outlet, images};
    const char* names[] = {"window", "nav", "first", "cell", "outlet", "images"};
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(d->appendNamedObject(all[i], kqName(names[i])), kSuccess);
    // These members are raw pointers, and assigning them counted nothing. Each pointer gets its
    // own reference here, before the loop below gives up the ones held since creation. Without
    // this the fields would own references that nobody took.
    first->_parent->addRef();
    outlet->_destination->addRef();
    cell->_parent->addRef();
    for (kqObject* o : all)
        o->release();
    kqKQXFile* file = kqKQXFile::instantiateFromPool();
    kqXmlMemoryOutput out;
    ASSERT_EQ(file->writeText("ram:/Built.kqx", d, out), kSuccess);
    // Copied by size into a string of its own, so the text to load no longer depends on the output
    // buffer.
    const std::string text(out.getText(), out.getSize());
    file->release();
    // No view or button in this directory names a picture, so the one result comes from the
    // NibImageNames list. The directory is still needed for this, hence its release afterwards.
    EXPECT_EQ(Nib::imageNames(d), std::vector<std::string>{"extra.png"});
    d->release();

    Owner owner;
    NibContents contents;
    std::string error;
    // The generated text is printed on failure, since there is no file on disk to look into.
    ASSERT_TRUE(Nib::loadText(text, "Built.kqx", &owner, contents, error, bundle.get())) << error << "\n" << text;
    ASSERT_EQ(contents.views.size(), 1u);
    ASSERT_NE(contents.views[0]->asWindow(), nullptr);
    ASSERT_EQ(contents.views[0]->subviews().size(), 1u);
    auto* row = dynamic_cast<TableViewCell*>(contents.views[0]->subviews()[0].get());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->reuseIdentifier(), "Row");
    // The outlet is declared as a ViewController and accepts the derived class. Casting it back
    // shows that the record type chose the class, as no class name was set.
    auto* navigation = dynamic_cast<NavigationController*>(owner.screen.get());
    ASSERT_NE(navigation, nullptr);
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    ASSERT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_EQ(navigation->viewControllers()[0]->title(), "First");
}

namespace
{
struct NibScreen : ViewController
{
    std::shared_ptr<Label> label;
    const char* className() const override { return "NibScreen"; }
    void registerNibConnections(NibConnections& c) override
    {
        // The base class registers the view outlet that the nib of a screen has to set, so leaving
        // this call out would make the file's 'view' outlet unknown. A name registered after it
        // replaces the base's entry of the same name.
        ViewController::registerNibConnections(c);
        c.outlet("label", label);
    }
};
} // namespace

TEST_F(NibTest, AScreenLoadsItsNibAsItsView)
{
    // Neither outlet gives a source, so both are set on the file's owner, which is the screen that
    // loads it.
    write("Screen.kqx", nib(R"(
	<object refname="v" type="NibView" root="true"/>
	<object refname="l" type="NibLabel" root="true"><var name="_parent" ref="this.v"/><var name="_text" value="Hi"/></object>
	<object refname="o" type="NibOutlet" root="true"><var name="_name" value="view"/><var name="_destination" ref="this.v"/></object>
	<object refname="o2" type="NibOutlet" root="true"><var name="_name" value="label"/><var name="_destination" ref="this.l"/></object>)"));
    // A valid file whose view is tied to no outlet. It loads, but leaves the screen without a view
    // from the nib.
    write("NoView.kqx", nib(R"(<object refname="v" type="NibView" root="true"/>)"));
    // The screen is told a nib name and no bundle, so the file has to be found through the main
    // one.
    Bundle::installMain(bundle.get());
    NibScreen screen;
    screen.setNibName("Screen");
    // Setting the name loads nothing; the outlet stays empty until the view is first asked for.
    ASSERT_TRUE(screen.label == nullptr);
    View* v = screen.view();
    EXPECT_EQ(screen.nibError(), "");
    ASSERT_TRUE(screen.label);
    EXPECT_EQ(screen.label->superview(), v);
    NibScreen other;
    other.setNibName("NoView");
    // A screen whose nib fails still has a view, so callers get no null. The failure has to be
    // read from nibError().
    ASSERT_NE(other.view(), nullptr);
    EXPECT_EQ(other.nibError(), "NoView.kqx: outlet 'view' of NibScreen is not set");
    NibScreen absent;
    absent.setNibName("Gone");
    ASSERT_NE(absent.view(), nullptr);
    EXPECT_EQ(absent.nibError(), "Gone.kqx: no such interface file");
    // The installed bundle belongs to the fixture and goes with it, so it must not stay the main
    // one for later tests.
    Bundle::installMain(nullptr);
}

// The fuzz harness's richest seed loads whole (every record class and field kind in it).
TEST_F(NibTest, TheFuzzSeedOfEveryKindLoads)
{
    // The seed is found relative to this source file, not to the folder the tests are run from.
    std::ifstream in(fs::path(Vyx::Core::Test::kqTestSourcePath(__FILE__)).parent_path() / "corpus/fuzz_nib/all_kinds.kqx");
    ASSERT_TRUE(in.good());
    // The extra parentheses round the first iterator keep the line from being parsed as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Owner owner;
    NibContents contents;
    std::string error;
    ASSERT_TRUE(Nib::loadText(text, "all_kinds.kqx", &owner, contents, error, bundle.get())) << error;
    // Counts the views without a parent record; nested ones are not included. A change to the seed
    // file that adds or removes a top-level view has to change this number.
    EXPECT_EQ(contents.views.size(), 3u);
    ASSERT_EQ(contents.controllers.size(), 1u);
    EXPECT_EQ(owner.screen, contents.controllers[0]);
}

namespace
{
struct TappedScreen : ViewController
{
    // Points to a counter outside the screen, because the count is read after the screen has been
    // destroyed.
    int* taps = nullptr;
    void registerNibConnections(NibConnections& c) override
    {
        ViewController::registerNibConnections(c);
        c.action("tapped", [this](Control&) { ++*taps; });
    }
};
} // namespace

// A control kept after its screen has gone calls nothing.
TEST_F(NibTest, AnActionOfAFreedScreenCallsNothing)
{
    // The action gives no target, so it is connected to the owner, which is the screen loading the
    // file.
    write("Tap.kqx", nib(R"(
	<object refname="v" type="NibView" root="true"/>
	<object refname="b" type="NibButton" root="true"><var name="_parent" ref="this.v"/></object>
	<object refname="o" type="NibOutlet" root="true"><var name="_name" value="view"/><var name="_destination" ref="this.v"/></object>
	<object refname="a" type="NibAction" root="true"><var name="_control" ref="this.b"/><var name="_action" value="tapped"/></object>)"));
    Bundle::installMain(bundle.get());
    int taps = 0;
    // Held by a shared pointer on purpose: only then can a connected action tell that its screen
    // has gone. For an object held in another way, the owner's lifetime is up to the caller.
    auto screen = std::make_shared<TappedScreen>();
    screen->taps = &taps;
    screen->setNibName("Tap");
    // Asking for the view runs the load, so the main bundle can be taken away right after. The
    // shared pointer keeps the view and the button under it alive once the screen is released.
    std::shared_ptr<View> kept = screen->viewPtr();
    Bundle::installMain(nullptr);
    ASSERT_EQ(screen->nibError(), "");
    auto* button = dynamic_cast<Button*>(kept->subviews().at(0).get());
    ASSERT_NE(button, nullptr);
    button->sendActions(kTouchUpInside);
    // Shows that the action was connected, without which the unchanged count at the end would
    // prove nothing.
    EXPECT_EQ(taps, 1);
    // Drops the test's hold on the screen while the button stays alive through the kept view. The
    // next tap therefore finds a connection whose screen is gone, and the count has to stay at 1.
    screen.reset();
    button->sendActions(kTouchUpInside);
    EXPECT_EQ(taps, 1);
}

namespace
{
// A tree as text: each view's class, frame, look, texts and pictures (by their pixels).
std::string describe(const View& v, int depth = 0)
{
    // One line for each view, indented by two spaces per level, so a difference in nesting or
    // order shows up as a difference in the text.
    std::ostringstream out;
    const Rect f = v.frame();
    // The background picture is written as its address. Two trees thus give equal text only if
    // they share the same picture object, and a second decoding of the same file would show as a
    // difference.
    out << std::string(size_t(depth) * 2, ' ') << typeid(v).name() << " " << f.origin.x << "," << f.origin.y << " "
        << f.size.width << "x" << f.size.height << " a" << v.alpha() << " h" << v.isHidden() << " t" << v.tag()
        << " '" << v.accessibilityLabel() << "' bg" << v.backgroundColour().r << "/" << v.backgroundImage().get();
    if (auto* l = dynamic_cast<const Label*>(&v))
        out << " text '" << l->text() << "' " << l->style().font.name << " " << l->style().font.size << " c"
            << l->style().colour.g << " n" << l->style().lines;
    if (auto* b = dynamic_cast<const Button*>(&v))
        out << " title '" << b->titleForState(kStateNormal) << "' image " << b->imageForState(kStateNormal).get();
    // An image view may have no picture, so the key is asked for only when there is one.
    if (auto* i = dynamic_cast<const ImageView*>(&v))
        out << " image " << (i->image() ? i->image()->textureKey() : nullptr);
    out << "\n";
    // Children follow their parent in subview order, one level deeper.
    for (const auto& child : v.subviews())
        out << describe(*child, depth + 1);
    return out.str();
}

// icon.png is named twice, by the image view and by the button, so a test can check that both get
// the same object. The word Before occurs once, which lets the reload test swap it by a plain
// search.
const char* kPictured = R"(
	<object refname="root" type="NibView" root="true">
		<var name="_frame"><arrayitem value="0"/><arrayitem value="0"/><arrayitem value="320"/><arrayitem value="92"/></var>
		<var name="_backgroundImage" value="back.png"/>
	</object>
	<object refname="title" type="NibLabel" root="true">
		<var name="_parent" ref="this.root"/>
		<var name="_frame"><arrayitem value="20"/><arrayitem value="4"/><arrayitem value="280"/><arrayitem value="18"/></var>
		<var name="_text" value="Before"/>
		<var name="_textColour" value="#ffd060"/>
		<var name="_accessibilityLabel" value="title"/>
	</object>
	<object refname="icon" type="NibImageView" root="true">
		<var name="_parent" ref="this.root"/>
		<var name="_image" value="icon.png"/>
		<var name="_tag" value="3"/>
	</object>
	<object refname="ok" type="NibButton" root="true">
		<var name="_parent" ref="this.root"/>
		<var name="_titles"><arrayitem value="OK"/></var>
		<var name="_images"><arrayitem value="icon.png"/></var>
	</object>
	<object refname="o1" type="NibOutlet" root="true">
		<var name="_name" value="label"/>
		<var name="_destination" ref="this.title"/>
	</object>
	<object refname="o2" type="NibOutlet" root="true">
		<var name="_name" value="button"/>
		<var name="_destination" ref="this.ok"/>
	</object>
	<object refname="a1" type="NibAction" root="true">
		<var name="_control" ref="this.ok"/>
		<var name="_action" value="tapped"/>
	</object>
)";
} // namespace

// A file is read once: later loads build new views from what was read, with the same
// classes, frames, texts and the same decoded pictures, and connect each load's owner.
TEST_F(NibTest, TwoLoadsOfOneFileGiveEqualTrees)
{
    write("Twice.kqx", nib(kPictured));
    writePicture("back.png");
    writePicture("icon.png");
    Owner first, second;
    NibContents a, b;
    std::string error;
    ASSERT_TRUE(Nib::load("Twice", &first, a, error, bundle.get())) << error;
    // With the file and one of its pictures deleted, the second load can succeed only from what
    // the first one left in memory.
    fs::remove(dir / "Twice.kqx");
    fs::remove(dir / "icon.png");
    ASSERT_TRUE(Nib::load("Twice", &second, b, error, bundle.get())) << error;
    ASSERT_EQ(a.views.size(), 1u);
    ASSERT_EQ(b.views.size(), 1u);
    // The trees must be equal in content but not the same objects, or a change to one load's views
    // would show in the other's.
    EXPECT_NE(a.views[0], b.views[0]);
    EXPECT_EQ(describe(*a.views[0]), describe(*b.views[0]));
    // Tag 3 is the icon, whose file was deleted before this load; its width shows that the decoded
    // picture is really there.
    auto* image = dynamic_cast<ImageView*>(b.views[0]->viewWithTag(3));
    ASSERT_TRUE(image && image->image());
    EXPECT_EQ(image->image()->pixelWidth(), 2);
    EXPECT_EQ(image->image(), second.button->imageForState(kStateNormal)); // one picture of a name
    ASSERT_TRUE(first.label && second.label);
    EXPECT_NE(first.label, second.label);
    EXPECT_EQ(second.label->superview(), b.views[0].get());
    // Only the second owner may hear this tap. What is kept from the file must not carry the
    // connections of the first load along.
    second.button->sendActions(kTouchUpInside);
    EXPECT_EQ(first.taps, 0);
    EXPECT_EQ(second.taps, 1);
}

// What was read goes when bundles' files may have changed: a new data folder installed, a
// new bundle made, or a change announced. The next load reads the file again.
TEST_F(NibTest, AReloadReadsAChangedFileAgain)
{
    // Three separate ways to the same result, each run through the whole round below. The
    // installMain entry clears the main bundle again at once, so that none stays installed. The
    // last entry replaces the fixture's bundle, which is why the loads below call bundle.get()
    // afresh and keep no pointer across a reload.
    const struct
    {
        const char* how;
        std::function<void()> reload;
    } reloads[] = {
        {"resourcesChanged", [] { Bundle::resourcesChanged(); }},
        {"installMain", [this] { Bundle::installMain(bundle.get()), Bundle::installMain(nullptr); }},
        {"a new bundle", [this] { bundle = std::make_unique<Bundle>(dir.string()); }},
    };
    // Written once and never changed, so a new picture object after a reload comes from reading
    // the same file again.
    writePicture("back.png");
    writePicture("icon.png");
    for (const auto& r : reloads)
    {
        // A new copy for each round, since the text is edited in place further down.
        std::string text = kPictured;
        write("Changing.kqx", nib(text));
        Owner before;
        NibContents contents;
        std::string error;
        ASSERT_TRUE(Nib::load("Changing", &before, contents, error, bundle.get())) << r.how << ": " << error;
        ASSERT_TRUE(before.label);
        EXPECT_EQ(before.label->text(), "Before") << r.how;
        // The 6 is the length of the word Before; the new word is shorter, which replace allows.
        text.replace(text.find("Before"), 6, "After");
        write("Changing.kqx", nib(text));
        Owner cached;
        ASSERT_TRUE(Nib::load("Changing", &cached, contents, error, bundle.get())) << r.how << ": " << error;
        // The file on disk already says After. The old text is the expected answer, because
        // rewriting a file does not by itself make a load read it again.
        EXPECT_EQ(cached.label->text(), "Before") << r.how;
        r.reload();
        Owner after;
        ASSERT_TRUE(Nib::load("Changing", &after, contents, error, bundle.get())) << r.how << ": " << error;
        EXPECT_EQ(after.label->text(), "After") << r.how;
        // Both owners still hold their buttons, and so both pictures are alive at this point.
        // Different addresses therefore mean different objects, not memory used a second time.
        EXPECT_NE(after.button->imageForState(kStateNormal), cached.button->imageForState(kStateNormal))
            << r.how << ": the pictures are read again too";
        // A file gone is gone after a reload.
        fs::remove(dir / "Changing.kqx");
        // Needed for the failure below: without it the load would still succeed from memory, as in
        // the test of two loads above.
        r.reload();
        EXPECT_FALSE(Nib::load("Changing", &after, contents, error, bundle.get())) << r.how;
        EXPECT_EQ(error, "Changing.kqx: no such interface file");
    }
}
