// The connect panel on a real engine: what its constructor builds (texts, names, accessible
// titles, fonts, the tabs, the hidden public-status label), its teardown with the direct-connect
// call-out open, and its layout (the narrow and wide arrangements, the private page's width and
// scrolling, the two status lines).
#include "ConnectView.h"

#include "EngineTestSupport.h"
#include "TeskCallOutBox.h"
#include "TeskLookAndFeel.h"
#include "drawn_text.h"
#include "message_pump.h"
#include "test_artefacts.h"
#include "x11_input.h"

#include <gtest/gtest.h>

namespace
{
/** A panel on its own engine (in a temporary home) and connection record. */
struct ConnectViewFixture : ::testing::Test
{
    // Fills the engine and the record but builds no panel. The panel reads texts, font scale and
    // record while it is constructed, so a test that changes one of these does so first and then
    // calls make().
    void SetUp() override
    {
        engine = makeEngine (Deliverable::application, home.dir.getChildFile ("me"));
        engine->setCurrentUsername ("Ann Example");
        info.userName = "Ann Example";
        info.groupName = "band practice";
        info.groupPassword = "secret";
        info.serverHost = "127.0.0.1";
        info.serverPort = 10999;
    }

    void TearDown() override
    {
        // The panel works on the engine and the record by reference, so it goes first. The engine
        // is still alive while the pump runs, for whatever the panel's destruction left on the
        // message queue.
        view.reset();
        pumpMessages (20);
    }

    // Builds the panel from the state of the moment and keeps ownership in view. The returned
    // reference is good until view is reset, by TearDown or by the test itself.
    ConnectView& make()
    {
        view = std::make_unique<ConnectView> (*engine, info);
        return *view;
    }

    // Declaration order matters: members are destroyed in reverse, so the panel ends before the
    // record and the engine, and the engine before the temporary home that holds its files.
    TempHome home;
    std::unique_ptr<VelorinAudioProcessor> engine;
    OvoServerConnectionInfo info;
    std::unique_ptr<ConnectView> view;
};

using ConnectViewConstruction = ConnectViewFixture;

TEST_F (ConnectViewConstruction, TextsNamesAndTitlesAreTheUntranslatedOnes)
{
    // Mappings are process-wide. Clearing them has to come before make(), because the texts are
    // looked up during construction.
    juce::LocalisedStrings::setCurrentMappings (nullptr);
    auto& v = make();

    // The pointers are borrowed from the panel. The name serves twice, as the expected component
    // name and as the trace that tells which row failed.
    struct LabelCase { juce::Label* label; const char* name; const char* text; };
    const LabelCase labels[] = {
        { v.remoteAddressLabel.get(), "remaddrst", "Host: " },   // the trailing blank stays
        { v.localAddressLabel.get(), "localaddrst", "Local Address:" },
        { v.directConnectDescriptionLabel.get(), "dirconndesc",
          "Connect directly to other copies of Quorvane on your local network with the local address that they "
          "advertise. This is experimental, using a private group is recommended instead, and works fine on local networks." },
        { v.titleLabel.get(), "conntime", "Connect" },
        { v.userNameLabel.get(), "serveruserst", "Your Displayed Name:" },
        { v.groupNameLabel.get(), "servergroupst", "Group Name:" },
        { v.serverHostLabel.get(), "serverhostst", "Connection Server:" },
        { v.groupPasswordLabel.get(), "servergrouppassst", "Password:" },
        { v.serverStatusLabel.get(), "servstat", "" },
        { v.serverInfoLabel.get(), "servinfo", "" },
        { v.serverAudioInfoLabel.get(), "servaudioinfo",
          "The connection server is only used to help users find each other, no audio passes through it. All audio "
          "is sent directly between users (peer to peer)." },
        { v.publicStatusLabel.get(), "pubsrvinfo", "" },
    };
    for (const auto& c : labels)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.label->getName(), c.name);
        EXPECT_EQ (c.label->getText(), c.text);
    }

    // An empty text means "not checked", while an empty title or tooltip is a real expectation:
    // the component must then have none.
    struct ButtonCase { juce::Button* button; const char* name; const char* text; const char* title; const char* tooltip; };
    const ButtonCase buttons[] = {
        { v.directConnectButton.get(), "directconnect", "Direct Connect", "", "" },
        { v.connectToGroupButton.get(), "serverconnect", "Connect to Group", "", "" },
        { v.clearRecentsButton.get(), "clearrecent", "Clear All", "", "" },
        { v.closeButton.get(), "x", "", "Close", "" },
        { v.menuButton.get(), "menu", "", "Menu", "" },
        { v.randomGroupButton.get(), "randgroup", "", "Randomize Group Name", "Generate a random group name" },
        { v.showPasswordButton.get(), "passshow", "", "Show Password", "Show password" },
        { v.pasteLinkButton.get(), "paste", "", "Paste Share Link", "Paste connection information from the clipboard" },
        { v.copyLinkButton.get(), "copy", "", "Copy Share Link", "Copy connection information to the clipboard to share" },
    };
    for (const auto& c : buttons)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.button->getName(), c.name);
        // Skips the button text for the rows that have none in the table. They are told apart by
        // name and title instead.
        if (*c.text != 0)
            EXPECT_EQ (c.button->getButtonText(), c.text);
        EXPECT_EQ (c.button->getTitle(), c.title);
        EXPECT_EQ (c.button->getTooltip(), c.tooltip);
    }
    // A click does not flip this button's state by itself, and it starts off. That agrees with the
    // password field below, which starts with its characters readable.
    EXPECT_FALSE (v.showPasswordButton->getClickingTogglesState());
    EXPECT_FALSE (v.showPasswordButton->getToggleState());

    // A null name means the component name is not compared. The title is filled in for each row,
    // so it is the title that labels the trace.
    struct EditorCase { juce::TextEditor* editor; const char* name; const char* title; const char* placeholder; };
    const EditorCase editors[] = {
        { v.remoteAddressEditor.get(), "remaddredit", "Remote Host:Port", "IPaddress:port" },
        { v.localAddressEditor.get(), "localaddr", "Local Address:Port", "" },
        { v.serverHostEditor.get(), "srvaddredit", "Connection Server", "" },
        { v.userNameEditor.get(), nullptr, "Your Displayed Name:", "" },
        { v.groupNameEditor.get(), "groupedit", "Group Name:", "" },
        { v.groupPasswordEditor.get(), "grouppass", "Optional Group Password", "optional" },
    };
    for (const auto& c : editors)
    {
        SCOPED_TRACE (c.title);
        if (c.name != nullptr)
            EXPECT_EQ (c.editor->getName(), c.name);
        EXPECT_EQ (c.editor->getTitle(), c.title);
        EXPECT_EQ (c.editor->getTextToShowWhenEmpty(), c.placeholder);
        EXPECT_FALSE (c.editor->isMultiLine());
        // Password character 0 means the text is drawn as typed. This holds for the group password
        // field too, so the panel opens with the password in clear.
        EXPECT_EQ (c.editor->getPasswordCharacter(), 0u);
    }
    EXPECT_TRUE (v.remoteAddressEditor->isEmpty());
    // Read-only, yet still a focus stop: the address can be reached from the keyboard even though
    // it can't be edited.
    EXPECT_TRUE (v.localAddressEditor->isReadOnly());
    EXPECT_TRUE (v.localAddressEditor->getWantsKeyboardFocus());

    EXPECT_EQ (v.recentsListBox->getName(), "recentslist");
    EXPECT_EQ (v.recentsListBox->getTitle(), "Recents List");
    // Compares addresses: the list must be wired to the panel's own model, not merely to one with
    // equal contents.
    EXPECT_EQ (v.recentsListBox->getModel(), &v.recentsModel);
    EXPECT_EQ (v.recentsListBox->getRowHeight(), 50);
    EXPECT_TRUE (v.recentsModel.recents.isEmpty());
    EXPECT_TRUE (v.recentsModel.groupImage.isValid());
    EXPECT_TRUE (v.recentsModel.personImage.isValid());
    EXPECT_NE (v.recentsModel.removeImage, nullptr);
    EXPECT_EQ (v.recentsGroup->getText(), "RECENTS");

    // Narrow at first: both pages, the recents first, the radio-grouped tab buttons focusable.
    auto& bar = v.tabs->getTabbedButtonBar();
    // Stops the test here if the count is wrong, since getTabButton() gives null for an index out
    // of range and the loop below dereferences it.
    ASSERT_EQ (bar.getNumTabs(), 2);
    EXPECT_EQ (bar.getTabNames(), juce::StringArray ({ "RECENTS", "PRIVATE GROUP" }));
    EXPECT_EQ (v.tabs->getTabContentComponent (0), v.recentsContainer.get());
    EXPECT_EQ (v.tabs->getTabContentComponent (1), v.privateGroupViewport.get());
    EXPECT_EQ (v.tabs->getTabBarDepth(), 36);
    for (int i = 0; i < 2; ++i)
    {
        // JUCE buttons under one parent that share a non-zero radio group id switch each other
        // off, so the two tabs behave as one choice.
        EXPECT_EQ (bar.getTabButton (i)->getRadioGroupId(), 2);
        EXPECT_TRUE (bar.getTabButton (i)->getWantsKeyboardFocus());
    }
    EXPECT_TRUE (v.isKeyboardFocusContainer());
    // The tabs are no focus container of their own, so keyboard traversal runs through the panel
    // and the shown page as one sequence instead of stopping at the tabs.
    EXPECT_FALSE (v.tabs->isKeyboardFocusContainer());
    EXPECT_TRUE (v.tabs->getWantsKeyboardFocus());

    // Colours are ARGB with the alpha byte first: 0xe6ffffff is white at 230/255, about 90 per
    // cent opaque.
    EXPECT_EQ (v.findColour (GenericItemChooser::textColourId), juce::Colour (0xe6ffffff));
    EXPECT_EQ (v.findColour (GenericItemChooser::selectedRowColourId), juce::Colour (0x800066cc));
    EXPECT_EQ (v.findColour (GenericItemChooser::currentItemTextColourId), juce::Colour (0x4c4c4c4c));
}

TEST_F (ConnectViewConstruction, TextsGoThroughTheTranslation)
{
    // Restores the untranslated state on leaving the scope, also after a failed assertion.
    // Otherwise the test mappings would stay in force for the tests that run later in this
    // process.
    struct MappingsGuard { ~MappingsGuard() { juce::LocalisedStrings::setCurrentMappings (nullptr); } } guard;
    // JUCE takes ownership of the new object. The final false makes keys case-sensitive, so "Show
    // password" (the tooltip) does not match "Show Password" (the title). The key "Host: " needs
    // its trailing blank to match.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (
        "language: Test\n"
        "\"RECENTS\" = \"T-RECENTS\"\n\"PRIVATE GROUP\" = \"T-PRIVATE\"\n\"Host: \" = \"T-Host\"\n"
        "\"IPaddress:port\" = \"T-address\"\n\"Show password\" = \"T-show\"\n\"Recents List\" = \"T-list\"\n"
        "\"Optional Group Password\" = \"T-optional\"\n\"Clear All\" = \"T-clear\"\n\"Connect\" = \"T-connect\"\n",
        false));
    auto& v = make();
    EXPECT_EQ (v.tabs->getTabbedButtonBar().getTabNames(), juce::StringArray ({ "T-RECENTS", "T-PRIVATE" }));
    EXPECT_EQ (v.recentsGroup->getText(), "T-RECENTS");
    EXPECT_EQ (v.remoteAddressLabel->getText(), "T-Host");
    EXPECT_EQ (v.remoteAddressEditor->getTextToShowWhenEmpty(), "T-address");
    EXPECT_EQ (v.showPasswordButton->getTooltip(), "T-show");
    EXPECT_EQ (v.recentsListBox->getTitle(), "T-list");
    EXPECT_EQ (v.groupPasswordEditor->getTitle(), "T-optional");
    EXPECT_EQ (v.clearRecentsButton->getButtonText(), "T-clear");
    EXPECT_EQ (v.titleLabel->getText(), "T-connect");

    // The recents tab that comes back when the panel narrows again is translated too.
    v.setSize (900, 500);
    // The width crosses the limit of 700 twice: 900 removes the recents tab and 600 adds it again.
    // Its name then comes from the resize path, not from the constructor.
    v.setSize (600, 500);
    EXPECT_EQ (v.tabs->getTabbedButtonBar().getTabNames(), juce::StringArray ({ "T-RECENTS", "T-PRIVATE" }));
}

TEST_F (ConnectViewConstruction, FieldsComeFromTheEngineAndTheRecord)
{
    auto& v = make();
    EXPECT_EQ (v.userNameEditor->getText(), "Ann Example");
    EXPECT_EQ (v.groupNameEditor->getText(), "band practice");
    EXPECT_EQ (v.groupPasswordEditor->getText(), "secret");
    // Building the panel starts no connection, even though the record already names a server, a
    // group and a password.
    EXPECT_FALSE (v.connectionStarted);
    EXPECT_TRUE (v.firstUpdatePending);
    EXPECT_EQ (&v.getPublicStatusLabel(), v.publicStatusLabel.get());

    // The view's own texts, in the order the main window compares them with the focus.
    const juce::Array<juce::TextEditor*> fields { v.serverHostEditor.get(), v.userNameEditor.get(), v.groupNameEditor.get(),
                                                  v.groupPasswordEditor.get(), v.remoteAddressEditor.get() };
    // Array equality compares the pointers one by one, so a changed order fails as well as a
    // missing field. The read-only local address is not among them.
    EXPECT_EQ (v.getTextFields(), fields);

    // Kept hidden, a child of the panel itself.
    EXPECT_EQ (v.publicStatusLabel->getParentComponent(), &v);
    EXPECT_FALSE (v.publicStatusLabel->isVisible());

    // The grammar is loaded and capitalises its words.
    ASSERT_NE (v.randomSentenceGenerator, nullptr);
    EXPECT_TRUE (v.randomSentenceGenerator->capitalizeWords);
    // The sentence is random, so the test checks only what must hold for each outcome: it is not
    // empty and its first letter is a capital.
    const auto name = juce::String (v.randomSentenceGenerator->randomSentence ("<start>"));
    EXPECT_TRUE (name.isNotEmpty());
    EXPECT_TRUE (juce::CharacterFunctions::isUpperCase (name[0])) << name;
}

TEST_F (ConnectViewConstruction, PublicRecordLeavesTheGroupEmptyButFillsThePassword)
{
    // Set before make(), since the constructor decides from this flag whether the group name goes
    // into its field.
    info.groupIsPublic = true;
    auto& v = make();
    EXPECT_TRUE (v.groupNameEditor->isEmpty());
    EXPECT_EQ (v.groupPasswordEditor->getText(), "secret");
    EXPECT_EQ (info.groupName, "band practice");   // the record itself is untouched
}

TEST_F (ConnectViewConstruction, FontScaleGrowsEditorsAndRowsOnly)
{
    // fontScale is a static shared by the whole process. The guard stores the old value when it is
    // created, before the assignment below, and puts it back when the test body ends.
    struct ScaleGuard
    {
        ~ScaleGuard() { TeskLookAndFeel::fontScale = previous; }
        float previous = TeskLookAndFeel::fontScale;
    } guard;
    TeskLookAndFeel::fontScale = 1.25f;
    auto& v = make();

    // Scaled heights are the base size times 1.25: 16 gives 20, 14 gives 17.5, and for the recents
    // fonts 17 gives 21.25, 15 gives 18.75 and 13 gives 16.25.
    EXPECT_FLOAT_EQ (v.remoteAddressEditor->getFont().getHeight(), 20.0f);
    EXPECT_FLOAT_EQ (v.userNameEditor->getFont().getHeight(), 20.0f);
    EXPECT_FLOAT_EQ (v.groupNameEditor->getFont().getHeight(), 20.0f);
    EXPECT_FLOAT_EQ (v.serverHostEditor->getFont().getHeight(), 17.5f);
    EXPECT_FLOAT_EQ (v.groupPasswordEditor->getFont().getHeight(), 17.5f);
    EXPECT_FLOAT_EQ (v.recentsGroupFont.getHeight(), 21.25f);
    EXPECT_TRUE (v.recentsGroupFont.isBold());
    EXPECT_FLOAT_EQ (v.recentsNameFont.getHeight(), 18.75f);
    EXPECT_FLOAT_EQ (v.recentsInfoFont.getHeight(), 16.25f);

    // These labels ignore the scale. The title's 20 is its plain size and equals the scaled
    // editors' 20 only by chance; the 16 and 14 below would be 20 and 17.5 if they were scaled.
    EXPECT_FLOAT_EQ (v.titleLabel->getFont().getHeight(), 20.0f);
    EXPECT_TRUE (v.titleLabel->getFont().isBold());
    EXPECT_FLOAT_EQ (v.serverStatusLabel->getFont().getHeight(), 16.0f);
    EXPECT_FLOAT_EQ (v.serverInfoLabel->getFont().getHeight(), 16.0f);
    EXPECT_FLOAT_EQ (v.serverAudioInfoLabel->getFont().getHeight(), 14.0f);
}

TEST_F (ConnectViewConstruction, DestroyingThePanelClosesItsDirectConnectCallOut)
{
    auto& v = make();
    juce::Component parent;
    parent.setBounds (0, 0, 800, 600);
    parent.addAndMakeVisible (v);
    v.setBounds (parent.getLocalBounds());

    // The call-out as the menu opens it: a viewport that shows, but does not own, the panel.
    auto viewport = std::make_unique<juce::Viewport>();
    viewport->setBounds (0, 0, 320, 250);
    v.directConnectContainer->setBounds (0, 0, 320, 250);
    // The false keeps ownership with the panel. With true, the viewport and the panel would both
    // delete the container.
    viewport->setViewedComponent (v.directConnectContainer.get(), false);
    auto& box = TeskCallOutBox::launchAsynchronously (std::move (viewport), v.menuButton->getBounds(), &parent, false, {});
    // A SafePointer turns null when its component is deleted, so the test can ask whether the box
    // still exists without touching freed memory.
    juce::Component::SafePointer<juce::Component> boxRef (&box);
    // The test launches the box itself, so it also has to record it here; this is the member
    // through which the panel knows its open call-out.
    v.directConnectCallout = &box;
    pumpMessages (20);
    // Proves the box outlives the first round of messages. Its disappearance after the reset can
    // then be put down to the panel's destruction.
    ASSERT_NE (boxRef.getComponent(), nullptr);

    view.reset();
    // The box may be deleted later from the message loop rather than inside the reset, hence the
    // wait of up to five seconds.
    EXPECT_TRUE (pumpUntil ([&] { return boxRef.getComponent() == nullptr; }, 5000));
}

/** Three rows; records the clicks on them. */
struct ClickRecordingRows : juce::ListBoxModel
{
    // With three rows, row 1 has a neighbour on both sides, so a hit that is off by one row in
    // either direction shows up as a different number.
    int getNumRows() override { return 3; }
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    // Appends instead of storing the last row, so a doubled click is as visible as a wrong one.
    void listBoxItemClicked (int row, const juce::MouseEvent&) override { clicked.add (row); }
    juce::Array<int> clicked;
};

TEST_F (ConnectViewConstruction, RecentsRowIsSelectedOnPressAndClickedOnRelease)
{
    auto& v = make();
    v.setSize (600, 500);   // narrow: the recents page is the first tab, and shown
    ClickRecordingRows rows;
    v.recentsListBox->setModel (&rows);
    ASSERT_TRUE (x11_input::showAndFocus (v));
    ASSERT_EQ (v.tabs->getCurrentContentComponent(), v.recentsContainer.get());

    auto& list = *v.recentsListBox;
    // The true asks for a position relative to the list's own corner, the same component that
    // moveTo() is given below.
    const auto rowCentre = list.getRowPosition (1, true).getCentre();
    ASSERT_TRUE (x11_input::moveTo (list, rowCentre));
    // Press and release are sent separately so that the state between them can be checked.
    ASSERT_TRUE (x11_input::xdotool ({ "mousedown", "1" }));
    EXPECT_TRUE (pumpUntil ([&] { return list.isRowSelected (1); }, 3000));
    // Something that must not happen can't be waited for, so the loop runs for another 50 ms to
    // let a click sent too early arrive.
    pumpMessages (50);
    EXPECT_TRUE (rows.clicked.isEmpty());

    ASSERT_TRUE (x11_input::xdotool ({ "mouseup", "1" }));
    EXPECT_TRUE (pumpUntil ([&] { return rows.clicked.size() == 1; }, 3000));
    EXPECT_EQ (rows.clicked, juce::Array<int> ({ 1 }));
    EXPECT_TRUE (list.isRowSelected (1));

    // The list holds a bare pointer to its model, and rows ends with this body, before TearDown
    // destroys the panel. The panel's own model has to be back by then.
    v.recentsListBox->setModel (&v.recentsModel);
}

//==============================================================================
struct ConnectViewLayout : ConnectViewFixture
{
    // Unlike the construction tests, these need nothing changed before the panel exists, so it is
    // built here. It has no useful size until a test calls size().
    void SetUp() override
    {
        ConnectViewFixture::SetUp();
        make();
    }

    // setSize() runs the layout before it returns, so bounds can be checked straight afterwards
    // without pumping messages.
    void size (int width, int height = 500) { view->setSize (width, height); }

    juce::TabbedButtonBar& bar() { return view->tabs->getTabbedButtonBar(); }
    juce::Component* shownPage() { return view->tabs->getCurrentContentComponent(); }

    /** The narrow arrangement: both pages as tabs, no recents box. */
    void expectNarrow()
    {
        // A failed ASSERT leaves only this helper; the calling test carries on. It protects the
        // getTabButton() calls below from a missing tab.
        ASSERT_EQ (bar().getNumTabs(), 2);
        EXPECT_EQ (bar().getTabNames(), juce::StringArray ({ "RECENTS", "PRIVATE GROUP" }));
        EXPECT_EQ (view->tabs->getTabContentComponent (0), view->recentsContainer.get());
        EXPECT_EQ (view->tabs->getTabContentComponent (1), view->privateGroupViewport.get());
        EXPECT_FALSE (view->recentsGroup->isVisible());
        // Checks only that the recents have left their box. A tabbed component parents just the
        // page it shows, so behind the other tab this container may have no parent at all.
        EXPECT_NE (view->recentsContainer->getParentComponent(), view->recentsGroup.get());
        for (int i = 0; i < 2; ++i)
        {
            // Repeated here because the recents tab is created anew on each return from the wide
            // arrangement, and a fresh button must get its group id and focus setting again.
            EXPECT_EQ (bar().getTabButton (i)->getRadioGroupId(), 2);
            EXPECT_TRUE (bar().getTabButton (i)->getWantsKeyboardFocus());
        }
    }

    /** The wide arrangement: the private page alone, the recents in their box at the right. */
    void expectWide()
    {
        ASSERT_EQ (bar().getNumTabs(), 1);
        EXPECT_EQ (bar().getTabNames(), juce::StringArray ({ "PRIVATE GROUP" }));
        EXPECT_EQ (shownPage(), view->privateGroupViewport.get());
        auto& group = *view->recentsGroup;
        EXPECT_TRUE (group.isVisible());
        EXPECT_EQ (group.getParentComponent(), view.get());
        EXPECT_GE (group.getWidth(), 335);
        // For a panel 701 wide the box ends at 693.
        EXPECT_EQ (group.getRight(), view->getWidth() - 2 - 3 - 3);   // the panel's, the content row's and its own margins
        EXPECT_GE (group.getX(), view->tabs->getRight());
        EXPECT_EQ (view->recentsContainer->getParentComponent(), &group);
        EXPECT_TRUE (view->recentsContainer->isVisible());
        // Insets are 4 at the left, right and bottom and 14 at the top, where the box draws its
        // caption. A box 335 wide leaves 327 for the recents.
        EXPECT_EQ (view->recentsContainer->getBounds(),
                   juce::Rectangle<int> (4, 14, group.getWidth() - 8, group.getHeight() - 18));
    }
};

TEST_F (ConnectViewLayout, TwoTabsUpTo700OneTabAndTheRecentsBoxFrom701)
{
    // 700 and 701 pin the limit from both sides. The later jump from 1200 to 320 shows that the
    // way back works from a large width too.
    size (700);
    expectNarrow();
    size (701);
    expectWide();
    size (1200);
    expectWide();
    size (320);
    expectNarrow();
    EXPECT_EQ (view->titleBackground->getDrawableBounds(), view->getLocalBounds().toFloat());
}

TEST_F (ConnectViewLayout, SwitchingKeepsTheShownPage)
{
    // Narrow to wide always ends on the private page, whichever page was shown.
    for (int startPage : { 0, 1 })
    {
        SCOPED_TRACE (startPage);
        // On the second pass the panel arrives here 900 wide with one tab. Narrowing it first
        // brings back the second tab, without which index 1 could not be chosen.
        size (600);
        view->tabs->setCurrentTabIndex (startPage);
        size (900);
        // The private page moves from index 1 to 0 when the recents tab in front of it goes, so
        // the index changes while the page stays.
        EXPECT_EQ (view->tabs->getCurrentTabIndex(), 0);
        EXPECT_EQ (shownPage(), view->privateGroupViewport.get());
        EXPECT_TRUE (view->privateGroupViewport->isVisible());
        EXPECT_EQ (view->privateGroupViewport->getParentComponent(), view->tabs.get());
    }

    // Wide to narrow keeps the private page, now behind the recents tab.
    size (600);
    expectNarrow();
    EXPECT_EQ (view->tabs->getCurrentTabIndex(), 1);
    EXPECT_EQ (shownPage(), view->privateGroupViewport.get());
    EXPECT_TRUE (view->privateGroupViewport->isVisible());

    // The recents page is a page again and shows when chosen.
    view->tabs->setCurrentTabIndex (0);
    EXPECT_EQ (shownPage(), view->recentsContainer.get());
    EXPECT_EQ (view->recentsContainer->getParentComponent(), view->tabs.get());
    EXPECT_TRUE (view->recentsContainer->isVisible());
    // The container was last placed inside the recents box, so it needs new bounds from the tabs;
    // being visible alone would not show that.
    EXPECT_FALSE (view->recentsContainer->getBounds().isEmpty());
}

TEST_F (ConnectViewLayout, PrivateContentIsAtMost400WideAndCentred)
{
    // One narrow width, the smallest wide one, and one with plenty of room.
    for (int width : { 500, 701, 1280 })
    {
        SCOPED_TRACE (width);
        size (width, 600);
        auto& container = *view->privateGroupContainer;
        // A container 600 wide gives a strip of 400 starting at 100 and ending at 500; one 380
        // wide is used whole, from 0.
        const int strip = juce::jmin (container.getWidth(), 400);
        const int left = (container.getWidth() - strip) / 2;
        // Goes through hidden children as well. A child that was never laid out would sit at x 0
        // and fail as soon as the strip starts further right.
        for (auto* c : container.getChildren())
        {
            SCOPED_TRACE (c->getName());
            EXPECT_LE (c->getWidth(), 400);
            EXPECT_GE (c->getX(), left);
            EXPECT_LE (c->getRight(), left + strip);
        }
        // The group row spans the strip less the margins: as far from the left as from the right.
        EXPECT_EQ (view->groupNameLabel->getX(), left + 4);
        EXPECT_EQ (view->randomGroupButton->getRight(), left + strip - 4);
        EXPECT_EQ (view->userNameLabel->getX(), left + 4);
        EXPECT_EQ (view->userNameEditor->getRight(), left + strip - 4);
        EXPECT_LE (view->connectToGroupButton->getWidth(), 300);
    }
}

// The captions of the group and name rows are drawn at their font's full width (not squeezed),
// and the two fields after them start in line.
TEST_F (ConnectViewLayout, TheNameAndGroupCaptionsHaveTheRoomTheirTextsTake)
{
    for (int width : { 520, 900 })
    {
        SCOPED_TRACE (width);
        size (width, 600);
        for (auto* caption : { view->userNameLabel.get(), view->groupNameLabel.get() })
        {
            SCOPED_TRACE (caption->getText().toStdString());
            const auto glyphs = drawn_text::glyphsOf (*view, *caption);
            // Without glyphs the loop below would pass having checked nothing.
            ASSERT_FALSE (glyphs.empty());
            // Asks the look and feel for the font, since that may differ from the one stored in
            // the label.
            const float full = caption->getLookAndFeel().getLabelFont (*caption).getStringWidthFloat (caption->getText());
            // Ink is slightly narrower than the measured width because of the blank edges of the
            // outer letters, so 5 per cent is allowed: a text measured at 100 must cover at least
            // 95.
            EXPECT_GE (drawn_text::inkOf (glyphs).getWidth(), full * 0.95f) << "drawn at its full width of " << full;
            for (const auto& g : glyphs)
                EXPECT_FALSE (drawn_text::cut (g));
        }
        // The captions differ in length, so the fields line up only if both rows reserve the same
        // room for them.
        EXPECT_EQ (view->userNameEditor->getX(), view->groupNameEditor->getX());
        EXPECT_GE (view->userNameEditor->getWidth(), 120);
    }
}

TEST_F (ConnectViewLayout, LowViewportScrollsTallOneStretches)
{
    auto& viewport = *view->privateGroupViewport;
    auto& container = *view->privateGroupContainer;

    size (600, 300);
    view->tabs->setCurrentTabIndex (1);
    // A precondition for the scrolling checks: only a viewport lower than the content's 292 has
    // something to scroll.
    ASSERT_LT (viewport.getHeight(), 292);
    EXPECT_EQ (container.getHeight(), 292);
    // The content gives up the vertical bar's width. At full width it would reach under that bar
    // and call up the horizontal one as well.
    EXPECT_EQ (container.getWidth(), viewport.getWidth() - viewport.getScrollBarThickness());
    EXPECT_TRUE (viewport.getVerticalScrollBar().isVisible());
    EXPECT_FALSE (viewport.getHorizontalScrollBar().isVisible());
    // Asks for far more than there is, to reach the end. With 220 visible, for example, the
    // position stops at 292 - 220 = 72.
    viewport.setViewPosition (0, 1000);
    EXPECT_EQ (viewport.getViewPositionY(), 292 - viewport.getMaximumVisibleHeight());
    EXPECT_GT (viewport.getViewPositionY(), 0);
    // Nothing is laid out below the content's end.
    EXPECT_LE (view->serverAudioInfoLabel->getBottom(), 292);

    size (600, 700);
    ASSERT_GT (viewport.getHeight(), 292);
    EXPECT_EQ (container.getBounds(), juce::Rectangle<int> (0, 0, viewport.getWidth(), viewport.getHeight()));
    EXPECT_FALSE (viewport.getVerticalScrollBar().isVisible());
    // The view was scrolled down before the resize and nobody set it back, so this shows that
    // growing the panel returns it to the top.
    EXPECT_EQ (viewport.getViewPositionY(), 0);
    EXPECT_GT (view->serverAudioInfoLabel->getBottom(), 292);   // the rows spread over the height
}

TEST_F (ConnectViewLayout, StatusAndInfoLinesShareTheirPlaceAndThePrivatePageShowsTheInfo)
{
    auto& status = *view->serverStatusLabel;
    auto& infoLine = *view->serverInfoLabel;
    const juce::String infoText ("All who join the same Group will be able to connect with each other.");

    size (600);
    // Both lines occupy one rectangle, so they would overprint if shown together. The checks below
    // therefore look at both visibilities each time.
    EXPECT_EQ (infoLine.getBounds(), status.getBounds());
    EXPECT_FALSE (status.getBounds().isEmpty());

    // A failure message is up; choosing the recents page leaves it.
    view->tabs->setCurrentTabIndex (0);
    // Sets by hand the state a failed attempt leaves: status shown, info hidden.
    status.setText ("You need to specify a group name!", juce::dontSendNotification);
    status.setVisible (true);
    infoLine.setVisible (false);
    view->tabs->setCurrentTabIndex (0);
    EXPECT_TRUE (status.isVisible());

    // Choosing the private page shows the info line instead.
    view->tabs->setCurrentTabIndex (1);
    EXPECT_EQ (infoLine.getText(), infoText);
    EXPECT_TRUE (infoLine.isVisible());
    EXPECT_FALSE (status.isVisible());

    // Going wide from the recents page lands on the private page: the info line again.
    view->tabs->setCurrentTabIndex (0);
    // Puts the failure state up again, so that the info line seen after the resize is the work of
    // the resize and not left from the step before.
    status.setVisible (true);
    infoLine.setVisible (false);
    size (1000);
    EXPECT_TRUE (infoLine.isVisible());
    EXPECT_FALSE (status.isVisible());
    EXPECT_EQ (infoLine.getBounds(), status.getBounds());
}

TEST_F (ConnectViewLayout, OnScreenInBothArrangements)
{
    size (900, 520);
    ASSERT_TRUE (x11_input::showAndFocus (*view));
    expectWide();
    // isShowing() also requires visible parents and a window on screen, which is stricter than the
    // isVisible() used by the other layout tests.
    EXPECT_TRUE (view->privateGroupViewport->isShowing());
    EXPECT_TRUE (view->recentsListBox->isShowing());
    EXPECT_TRUE (view->connectToGroupButton->isShowing());
    // Gives pending repaints time to run, so that the picture shows the finished layout.
    pumpMessages (100);
    test_artefacts::screenshot (*view, "connect-view-wide");

    size (520, 520);
    pumpMessages (100);
    expectNarrow();
    // Coming from the wide arrangement keeps the private page in front, now at index 1, which is
    // why the recents list below is not on screen.
    EXPECT_EQ (view->tabs->getCurrentTabIndex(), 1);
    EXPECT_TRUE (view->connectToGroupButton->isShowing());
    EXPECT_FALSE (view->recentsListBox->isShowing());
    test_artefacts::screenshot (*view, "connect-view-narrow");
}
}
