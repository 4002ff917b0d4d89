// SuggestNewGroupView: see SuggestNewGroupView.h.
#include "SuggestNewGroupView.h"

#include <BinaryData.h>

#include <cmath>

namespace
{
// Keeps one toggle per remote member in step with the engine and turns the ticked names into a
// group suggestion followed by a delayed connect. A click edits chosenNames, and updatePeerRows
// sets the toggles from that set, so ticks survive rows being reused for other members. One timer
// compares rows and engine and stops itself once the view is hidden; a forced updatePeerRows
// starts it again. suggestPressed broadcasts first and then starts the second timer, whose
// callback connects and closes the view.
constexpr juce::uint32 labelTextColour = 0xeeffffff;
constexpr juce::uint32 placeholderColour = 0x44ffffff;
constexpr juce::uint32 suggestButtonColour = 0x991a6699;
constexpr juce::uint32 peerListColour = 0xff000000;
constexpr juce::uint32 missingNameColour = 0xffff0000;
constexpr juce::uint32 nameFieldColour = 0xff000000;
constexpr float dimmedAlpha = 0.5f;

std::unique_ptr<juce::Label> makeLabel (const juce::String& name, const juce::String& text, const juce::Font& font)
{
    auto label = std::make_unique<juce::Label> (name, text);
    label->setFont (font);
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::textColourId, juce::Colour (labelTextColour));
    return label;
}

std::unique_ptr<juce::TextEditor> makeField (const juce::String& name, float fontHeight)
{
    auto field = std::make_unique<juce::TextEditor> (name);
    field->setMultiLine (false);
    field->setFont (juce::Font (fontHeight));
    field->setIndents (8, 8);
    return field;
}

/** The bounds inset by 2 on every side, never below zero size. */
juce::Rectangle<int> insetByTwo (juce::Rectangle<int> bounds)
{
    // The clamp matters before the first layout, when the width is 0 and 0 - 4 would be negative.
    return { bounds.getX() + 2, bounds.getY() + 2, juce::jmax (bounds.getWidth() - 4, 0), juce::jmax (bounds.getHeight() - 4, 0) };
}
} // namespace

SuggestNewGroupView::SuggestNewGroupView (VelorinAudioProcessor& p) : processor (p)
{
    selectButtonLookAndFeel.textJustification = juce::Justification::centred;

    peerListBackground = std::make_unique<juce::DrawableRectangle>();
    peerListBackground->setFill (juce::FillType (juce::Colour (peerListColour)));
    peerListBackground->setCornerSize ({ 8.0f, 8.0f });

    peerViewport = std::make_unique<juce::Viewport>();
    peerContainer = std::make_unique<juce::Component>();
    // False leaves ownership with peerContainer; with true the viewport would delete it as well.
    peerViewport->setViewedComponent (peerContainer.get(), false);

    titleLabel = makeLabel ("title", TRANS ("Suggest New Group"), juce::Font (16.0f, juce::Font::bold));
    groupLabel = makeLabel ("group", TRANS ("Group"), juce::Font (14.0f));
    passwordLabel = makeLabel ("password", TRANS ("Password"), juce::Font (16.0f));

    groupEditor = makeField ("groupname", 16.0f);
    passwordEditor = makeField ("grouppass", 14.0f);
    passwordEditor->setTextToShowWhenEmpty (TRANS ("optional"), juce::Colour (placeholderColour));

    publicToggle = std::make_unique<juce::ToggleButton> (TRANS ("Public"));
    publicToggle->setToggleState (false, juce::dontSendNotification);
    publicToggle->onClick = [this] { publicToggled(); };

    closeButton = std::make_unique<TeskDrawableButton> ("x", TeskDrawableButton::ImageFitted);
    const auto icon = juce::Drawable::createFromImageData (BinaryData::x_icon_svg, (size_t) BinaryData::x_icon_svgSize);
    closeButton->setImages (icon.get());
    closeButton->setColour (juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    closeButton->setTitle (TRANS ("Close"));
    closeButton->onClick = [this] { close(); };

    selectAllButton = std::make_unique<juce::TextButton> (TRANS ("Select All"));
    selectAllButton->onClick = [this] { selectAllPressed(); };
    selectNoneButton = std::make_unique<juce::TextButton> (TRANS ("Select None"));
    selectNoneButton->onClick = [this] { selectNonePressed(); };
    for (auto* button : { selectAllButton.get(), selectNoneButton.get() })
    {
        // The buttons only refer to this look-and-feel, so the destructor detaches it from both.
        button->setLookAndFeel (&selectButtonLookAndFeel);
        button->setTitle (button->getButtonText());
    }

    suggestButton = std::make_unique<juce::TextButton> (TRANS ("Suggest and Connect to Group"));
    suggestButton->setColour (juce::TextButton::buttonColourId, juce::Colour (suggestButtonColour));
    suggestButton->onClick = [this] { suggestPressed(); };

    // The background first, so that it lies behind the peer list.
    for (juce::Component* child : { (juce::Component*) peerListBackground.get(), (juce::Component*) peerViewport.get(),
                                    (juce::Component*) titleLabel.get(), (juce::Component*) closeButton.get(),
                                    (juce::Component*) groupLabel.get(), (juce::Component*) groupEditor.get(),
                                    (juce::Component*) passwordLabel.get(), (juce::Component*) passwordEditor.get(),
                                    (juce::Component*) publicToggle.get(), (juce::Component*) selectAllButton.get(),
                                    (juce::Component*) selectNoneButton.get(), (juce::Component*) suggestButton.get() })
        addAndMakeVisible (child);

    titleBox.flexDirection = juce::FlexBox::Direction::row;
    titleBox.items.add (juce::FlexItem (4, 4));
    titleBox.items.add (juce::FlexItem (36, 4, *closeButton));
    titleBox.items.add (juce::FlexItem (90, 4, *titleLabel).withFlex (1));
    // As wide as the close button, so that the title is centred over the whole width.
    titleBox.items.add (juce::FlexItem (36, 4));
    titleBox.items.add (juce::FlexItem (4, 4));

    groupBox.flexDirection = juce::FlexBox::Direction::row;
    groupBox.items.add (juce::FlexItem (70, 32, *groupLabel).withMargin (2));
    groupBox.items.add (juce::FlexItem (90, 32, *groupEditor).withFlex (1).withMargin (2));

    passwordBox.flexDirection = juce::FlexBox::Direction::row;
    passwordBox.items.add (juce::FlexItem (70, 32, *passwordLabel).withMargin (2));
    passwordBox.items.add (juce::FlexItem (90, 32, *passwordEditor).withFlex (1).withMargin (2));
    passwordBox.items.add (juce::FlexItem (90, 32, *publicToggle).withMargin (2));

    selectBox.flexDirection = juce::FlexBox::Direction::row;
    // Flex shares 1, 4, 1, 4, 1 make 11 parts: 330 pixels give gaps of 30 and buttons of 120.
    selectBox.items.add (juce::FlexItem (4, 4).withFlex (1));
    selectBox.items.add (juce::FlexItem (90, 4, *selectAllButton).withFlex (4));
    selectBox.items.add (juce::FlexItem (4, 4).withFlex (1));
    selectBox.items.add (juce::FlexItem (90, 4, *selectNoneButton).withFlex (4));
    selectBox.items.add (juce::FlexItem (4, 4).withFlex (1));

    suggestBox.flexDirection = juce::FlexBox::Direction::row;
    suggestBox.items.add (juce::FlexItem (4, 4).withFlex (0.5f));
    suggestBox.items.add (juce::FlexItem (90, 4, *suggestButton).withFlex (4));
    suggestBox.items.add (juce::FlexItem (4, 4).withFlex (0.5f));

    peersBox.flexDirection = juce::FlexBox::Direction::column;

    mainBox.flexDirection = juce::FlexBox::Direction::column;
    mainBox.items.add (juce::FlexItem (90, 32, titleBox));
    mainBox.items.add (juce::FlexItem (4, 4));
    mainBox.items.add (juce::FlexItem (90, 34, groupBox));
    mainBox.items.add (juce::FlexItem (4, 2));
    mainBox.items.add (juce::FlexItem (90, 34, passwordBox));
    mainBox.items.add (juce::FlexItem (4, 4));
    mainBox.items.add (juce::FlexItem (90, 32, selectBox));
    mainBox.items.add (juce::FlexItem (4, 4));
    // The only item that grows. The others take 182 pixels together, so an inner height of 400
    // leaves 218 for the list.
    mainBox.items.add (juce::FlexItem (90, 100, *peerViewport).withFlex (1));
    mainBox.items.add (juce::FlexItem (4, 4));
    mainBox.items.add (juce::FlexItem (90, 32, suggestBox));

    updatePeerRows (false);
    startTimer (peerRowsTimerId, peerRowsPeriodMs);
}

// Destroying the view during the wait drops the pending connect, although the suggestion has
// already gone out. Merely hiding it does not: the connect timer runs on.
SuggestNewGroupView::~SuggestNewGroupView()
{
    stopTimer (peerRowsTimerId);
    stopTimer (delayedConnectTimerId);
    selectAllButton->setLookAndFeel (nullptr);
    selectNoneButton->setLookAndFeel (nullptr);
}

void SuggestNewGroupView::updatePeerRows (bool forceRebuild)
{
    // The items point at toggles that may be deleted below, so they go first and are built anew
    // for the rows that remain.
    peersBox.items.clear();
    const int count = processor.getNumberRemotePeers();

    bool rowsChanged = false;
    while (peerToggles.size() < count)
    {
        auto* toggle = peerToggles.add (createPeerToggle());
        peerContainer->addAndMakeVisible (toggle);
        rowsChanged = true;
    }
    // Rows are dropped from the end, whichever member left. If B leaves A, B, C, the third toggle
    // goes and the second becomes C's, which is why the loop below sets name and tick on every
    // row.
    while (peerToggles.size() > count)
    {
        peerToggles.removeLast();
        rowsChanged = true;
    }

    for (int i = 0; i < peerToggles.size(); ++i)
    {
        auto* toggle = peerToggles.getUnchecked (i);
        const auto name = processor.getRemotePeerUserName (i);
        if (toggle->getButtonText() != name)
        {
            toggle->setButtonText (name);
            toggle->repaint();
        }
        // Set silently, since this only mirrors chosenNames. Members with the same name share one
        // tick, and a member without a name shows none, because "" is never put into the set.
        toggle->setToggleState (chosenNames.count (name) > 0, juce::dontSendNotification);
        peersBox.items.add (juce::FlexItem (90, 22, *toggle).withFlex (1).withMargin (2));
    }

    if (rowsChanged || forceRebuild)
    {
        int height = 0;
        // The sizes given to a FlexItem are its minimums, so a row counts 22 + 2 + 2 = 26 and
        // three members make 78.
        for (const auto& item : peersBox.items)
            height += (int) (item.minHeight + item.margin.top + item.margin.bottom);
        // Ten pixels narrower than the viewport, so 300 gives 290. resized does not lay out the
        // rows: a new width reaches them only through a forced update or a changed member count.
        peerContainer->setBounds (0, 0, juce::jmax (peerViewport->getWidth() - 10, 0), height);
        peersBox.performLayout (insetByTwo (peerContainer->getLocalBounds()));
    }

    // The owner calls this with true at each showing: the rows' timer, stopped when the view
    // was hidden, keeps them current again for this showing.
    if (forceRebuild && ! isTimerRunning (peerRowsTimerId))
        startTimer (peerRowsTimerId, peerRowsPeriodMs);
}

// The caller takes ownership; updatePeerRows hands the toggle to peerToggles. The name is read at
// the click, not captured here, because the row may stand for another member by then.
juce::ToggleButton* SuggestNewGroupView::createPeerToggle()
{
    auto* toggle = new juce::ToggleButton();
    toggle->onClick = [this, toggle] {
        // A member not yet named has no name to be chosen by.
        if (toggle->getToggleState() && toggle->getButtonText().isNotEmpty())
            chosenNames.insert (toggle->getButtonText());
        else
            chosenNames.erase (toggle->getButtonText());
    };
    return toggle;
}

bool SuggestNewGroupView::rowsAreStale()
{
    // Equal counts also make the index loop below cover both sides. Names are compared by
    // position, so a changed order counts as stale too.
    if (processor.getNumberRemotePeers() != peerToggles.size())
        return true;
    // A member can show up before its name does: its toggle takes the name when it comes.
    for (int i = 0; i < peerToggles.size(); ++i)
        if (peerToggles.getUnchecked (i)->getButtonText() != processor.getRemotePeerUserName (i))
            return true;
    return false;
}

void SuggestNewGroupView::resized()
{
    mainBox.performLayout (insetByTwo (getLocalBounds()));
    // Must follow the layout, which gives the viewport the bounds copied here.
    peerListBackground->setRectangle (juce::Parallelogram<float> (peerViewport->getBounds().toFloat()));
}

void SuggestNewGroupView::timerCallback (int timerId)
{
    if (timerId == peerRowsTimerId)
    {
        if (rowsAreStale())
            updatePeerRows (false);
        // isShowing also looks at the parents, so closing the surrounding box ends the polling
        // even though this view itself stays visible.
        if (! isShowing())
            stopTimer (peerRowsTimerId);
    }
    else if (timerId == delayedConnectTimerId)
    {
        // The framework may fire a freshly started timer early: the whole delay is waited out.
        const double elapsed = juce::Time::getMillisecondCounterHiRes() - delayedConnectStartMs;
        if (elapsed >= 0.0 && elapsed < connectDelayMs)
        {
            // Waits only for the remainder: fired after 480 ms, it runs again in 20. A negative
            // elapsed time, from a clock that went back, counts as waited out.
            startTimer (delayedConnectTimerId, juce::jmax (1, (int) std::ceil (connectDelayMs - elapsed)));
            return;
        }
        // Timers repeat, so without this the connect would come again every period.
        stopTimer (delayedConnectTimerId);
        // The fields as they are now: the user may have changed them since the press.
        if (connectToGroup)
            connectToGroup (groupEditor->getText(), passwordEditor->getText(), publicToggle->getToggleState());
        close();
    }
}

void SuggestNewGroupView::suggestPressed()
{
    const auto markName = [this] (bool missing) {
        groupEditor->setColour (juce::TextEditor::backgroundColourId, juce::Colour (missing ? missingNameColour : nameFieldColour));
        groupEditor->repaint();
    };

    const auto group = groupEditor->getText();
    if (group.isEmpty())
    {
        markName (true);
        return;
    }
    markName (false);

    juce::StringArray names;
    for (const auto& name : chosenNames)
        names.add (name);
    // With nobody ticked nothing is sent and this user stays put as well.
    if (names.isEmpty())
        return;

    // A suggestion too long to go out moves nobody, this user included: the name field shows
    // that it was not taken.
    if (! processor.broadcastGroupSuggestion (group, passwordEditor->getText(), publicToggle->getToggleState(), names))
    {
        markName (true);
        return;
    }

    // One connect at a time: a second press starts the wait again.
    if (connectToGroup)
    {
        // timerCallback measures the wait from here, so this is set with each start; an older
        // value would let an early firing pass as the full delay.
        delayedConnectStartMs = juce::Time::getMillisecondCounterHiRes();
        startTimer (delayedConnectTimerId, connectDelayMs);
    }
}

void SuggestNewGroupView::selectAllPressed()
{
    // Starting from empty also drops ticked names of members who have left, which single clicks
    // leave in the set.
    chosenNames.clear();
    const int count = processor.getNumberRemotePeers();
    for (int i = 0; i < count; ++i)
    {
        // "" for a member that left meanwhile (or has no name yet): no name to send it to.
        const auto name = processor.getRemotePeerUserName (i);
        if (name.isNotEmpty())
            chosenNames.insert (name);
    }
    updatePeerRows (true);
}

void SuggestNewGroupView::selectNonePressed()
{
    chosenNames.clear();
    // Needed to show the change: rowsAreStale compares names, not ticks, so the timer would not
    // notice an edited chosenNames.
    updatePeerRows (true);
}

void SuggestNewGroupView::publicToggled()
{
    const bool isPublic = publicToggle->getToggleState();
    // The typed password is kept, so it is back for editing when the switch goes off. Until then
    // its text is still passed on next to the public flag.
    passwordEditor->setEnabled (! isPublic);
    const float alpha = isPublic ? dimmedAlpha : 1.0f;
    passwordEditor->setAlpha (alpha);
    passwordLabel->setAlpha (alpha);
}

void SuggestNewGroupView::close()
{
    if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
    {
        // Only the box is dismissed; the view's own visible flag is left as it is.
        box->dismiss();
        return;
    }
    setVisible (false);
}
