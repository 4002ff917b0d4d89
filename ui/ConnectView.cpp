// ConnectView: construction of the connect panel (every control with its texts, names, colours
// and fonts, the tabs, the recents list and the word grammar) and its teardown. What the controls
// do is in ConnectViewFlow.cpp, ConnectViewLinks.cpp and ConnectViewRecents.cpp; where they sit
// is in ConnectViewLayout.cpp. See ConnectView.h for threads.
#include "ConnectView.h"

#include "TeskLookAndFeel.h"

#include <BinaryData.h>

#include <sstream>
#include <string>

namespace
{
const juce::Colour transparent (0x00000000);
const juce::Colour panelBackground (0xff1a1a1a);
const juce::Colour connectButtonColour (0x991a6699);
const juce::Colour placeholderColour (0x44ffffff);
/** The radio group of the tab buttons. */
constexpr int tabRadioGroup = 2;

std::unique_ptr<juce::Drawable> resourceDrawable (const void* data, int size)
{
    return juce::Drawable::createFromImageData (data, (size_t) size);
}

/** An image-fitted button with its name, accessible title, tooltip, image and (when given) "on"
    image. */
std::unique_ptr<TeskDrawableButton> makeImageButton (const juce::String& name, const juce::String& title,
                                                     const juce::String& tooltip, const void* image, int imageSize,
                                                     const void* onImage = nullptr, int onImageSize = 0)
{
    auto button = std::make_unique<TeskDrawableButton> (name, TeskDrawableButton::ImageFitted);
    auto normal = resourceDrawable (image, imageSize);
    auto on = onImage != nullptr ? resourceDrawable (onImage, onImageSize) : nullptr;
    button->setImages (normal.get(), nullptr, nullptr, nullptr, on.get());   // copied by the button
    button->setTitle (title);
    button->setTooltip (tooltip);
    return button;
}

std::unique_ptr<juce::TextButton> makeConnectButton (const juce::String& name, const juce::String& text)
{
    auto button = std::make_unique<juce::TextButton>();
    button->setName (name);
    button->setButtonText (text);
    button->setColour (juce::TextButton::buttonColourId, connectButtonColour);
    button->setWantsKeyboardFocus (true);
    return button;
}

/** A single-line editor with its accessible title and font; indented by 8 on the left and top
    when asked. */
std::unique_ptr<juce::TextEditor> makeEditor (const juce::String& name, const juce::String& title,
                                              const juce::Font& font, bool indents)
{
    auto editor = std::make_unique<juce::TextEditor> (name);
    editor->setTitle (title);
    editor->setFont (font);
    if (indents)
        editor->setIndents (8, 8);
    return editor;
}

std::unique_ptr<juce::Label> makeLabel (const juce::String& name, const juce::String& text,
                                        juce::Justification justification)
{
    auto label = std::make_unique<juce::Label> (name, text);
    label->setJustificationType (justification);
    return label;
}

/** A status-style label: plain font of the height given (not scaled), text colour and minimum
    horizontal scale. */
std::unique_ptr<juce::Label> makeInfoLabel (const juce::String& name, const juce::String& text, float fontHeight,
                                            juce::Justification justification, juce::Colour textColour,
                                            float minimumHorizontalScale)
{
    auto label = makeLabel (name, text, justification);
    label->setFont (juce::Font (fontHeight));
    label->setColour (juce::Label::textColourId, textColour);
    label->setMinimumHorizontalScale (minimumHorizontalScale);
    return label;
}

/** Selects a recents row as soon as it is pressed; the list itself (selecting on mouse up) then
    runs the row's click on mouse up, so that a press can still be dragged away from a row. */
struct RowPressSelector : juce::MouseListener
{
    explicit RowPressSelector (juce::ListBox& l) : list (l) {}

    void mouseDown (const juce::MouseEvent& e) override
    {
        const auto at = e.getEventRelativeTo (&list).getPosition();
        const auto row = list.getRowContainingPosition (at.x, at.y);
        if (row >= 0 && ! list.isRowSelected (row))
            list.selectRow (row);
    }

    juce::ListBox& list;
};
}

ConnectView::ConnectView (VelorinAudioProcessor& p, OvoServerConnectionInfo& info)
    : processor (p), currentConnectionInfo (info), recentsModel (this)
{
    const auto scale = TeskLookAndFeel::fontScale;

    // The recents rows' images and fonts.
    recentsModel.groupImage = juce::ImageCache::getFromMemory (BinaryData::people_png, BinaryData::people_pngSize);
    recentsModel.personImage = juce::ImageCache::getFromMemory (BinaryData::person_png, BinaryData::person_pngSize);
    recentsModel.removeImage = resourceDrawable (BinaryData::x_icon_svg, BinaryData::x_icon_svgSize);
    recentsGroupFont = juce::Font (17.0f * scale, juce::Font::bold);
    recentsNameFont = juce::Font (15.0f * scale);
    recentsInfoFont = juce::Font (13.0f * scale);

    // The colours the recents rows read from the panel.
    setColour (GenericItemChooser::textColourId, juce::Colour (0xe6ffffff));
    setColour (GenericItemChooser::selectedRowColourId, juce::Colour (0x800066cc));
    setColour (GenericItemChooser::currentItemTextColourId, juce::Colour (0x4c4c4c4c));

    // The tabs.
    tabs = std::make_unique<VelorinConnectTabbedComponent> (this);
    tabs->setOutline (0);
    tabs->setTabBarDepth (36);
    auto& tabBar = tabs->getTabbedButtonBar();
    tabBar.setMinimumTabScaleFactor (0.1);
    tabBar.setColour (juce::TabbedButtonBar::frontTextColourId, juce::Colour (0xff66ccff));
    tabBar.setColour (juce::TabbedButtonBar::frontOutlineColourId, juce::Colour (0x8066ccff));

    // The containers.
    directConnectContainer = std::make_unique<juce::Component>();
    privateGroupViewport = std::make_unique<juce::Viewport>();
    privateGroupContainer = std::make_unique<juce::Component>();
    recentsContainer = std::make_unique<juce::Component>();
    privateGroupViewport->setViewedComponent (privateGroupContainer.get(), false);

    // The box that holds the recents in the wide arrangement (placed by the layout).
    recentsGroup = std::make_unique<juce::GroupComponent> ("", TRANS ("RECENTS"));
    recentsGroup->setColour (juce::GroupComponent::textColourId, juce::Colour (0xcccccccc));
    recentsGroup->setColour (juce::GroupComponent::outlineColourId, juce::Colour (0x1acccccc));
    recentsGroup->setTextLabelPosition (juce::Justification::centred);

    // The two pages (the layout takes the recents page out of the tabs when wide).
    tabs->addTab (TRANS ("RECENTS"), panelBackground, recentsContainer.get(), false);
    tabs->addTab (TRANS ("PRIVATE GROUP"), panelBackground, privateGroupViewport.get(), false);

    // The controls. Direct-connect panel:
    directConnectButton = makeConnectButton ("directconnect", TRANS ("Direct Connect"));
    directConnectButton->addListener (this);

    remoteAddressEditor = makeEditor ("remaddredit", TRANS ("Remote Host:Port"), juce::Font (16.0f * scale), false);
    remoteAddressEditor->setTextToShowWhenEmpty (TRANS ("IPaddress:port"), placeholderColour);
    remoteAddressEditor->addListener (this);

    remoteAddressLabel = makeLabel ("remaddrst", TRANS ("Host: "), juce::Justification::centredRight);

    directConnectDescriptionLabel = makeLabel ("dirconndesc",
        TRANS ("Connect directly to other copies of Quorvane on your local network with the local address that they advertise. "
               "This is experimental, using a private group is recommended instead, and works fine on local networks."),
        juce::Justification::topLeft);

    localAddressEditor = std::make_unique<juce::TextEditor> ("localaddr");
    localAddressEditor->setTitle (TRANS ("Local Address:Port"));
    localAddressEditor->setReadOnly (true);
    localAddressEditor->setWantsKeyboardFocus (true);
    localAddressEditor->setColour (juce::TextEditor::backgroundColourId, transparent);

    localAddressLabel = makeLabel ("localaddrst", TRANS ("Local Address:"), juce::Justification::centredRight);

    // Title row:
    titleBackground = std::make_unique<juce::DrawableRectangle>();
    titleBackground->setFill (panelBackground);

    titleLabel = makeLabel ("conntime", TRANS ("Connect"), juce::Justification::centred);
    titleLabel->setFont (juce::Font (20.0f, juce::Font::bold));
    titleLabel->setColour (juce::Label::textColourId, juce::Colour (0x66ffffff));

    closeButton = makeImageButton ("x", TRANS ("Close"), {}, BinaryData::x_icon_svg, BinaryData::x_icon_svgSize);
    closeButton->setColour (juce::DrawableButton::backgroundColourId, transparent);
    closeButton->addListener (this);

    menuButton = makeImageButton ("menu", TRANS ("Menu"), {}, BinaryData::dots_icon_png, BinaryData::dots_icon_pngSize);
    menuButton->setColour (juce::DrawableButton::backgroundColourId, transparent);
    menuButton->setAlpha (0.7f);
    menuButton->addListener (this);

    // Private-group page:
    connectToGroupButton = makeConnectButton ("serverconnect", TRANS ("Connect to Group"));
    connectToGroupButton->addListener (this);

    serverHostEditor = makeEditor ("srvaddredit", TRANS ("Connection Server"), juce::Font (14.0f * scale), true);
    serverHostEditor->addListener (this);

    userNameEditor = makeEditor ("username", TRANS ("Your Displayed Name:"), juce::Font (16.0f * scale), true);
    userNameEditor->setText (processor.getCurrentUsername(), false);
    userNameEditor->addListener (this);

    userNameLabel = std::make_unique<juce::Label> ("serveruserst", TRANS ("Your Displayed Name:"));
    configServerLabel (userNameLabel.get());
    userNameLabel->setMinimumHorizontalScale (0.7f);

    groupNameEditor = makeEditor ("groupedit", TRANS ("Group Name:"), juce::Font (16.0f * scale), true);
    // A public record's group belongs to the public list, not to the private form.
    groupNameEditor->setText (currentConnectionInfo.groupIsPublic ? juce::String() : currentConnectionInfo.groupName, false);
    groupNameEditor->addListener (this);

    randomGroupButton = makeImageButton ("randgroup", TRANS ("Randomize Group Name"), TRANS ("Generate a random group name"),
                                         BinaryData::dice_icon_128_png, BinaryData::dice_icon_128_pngSize);
    randomGroupButton->addListener (this);

    showPasswordButton = makeImageButton ("passshow", TRANS ("Show Password"), TRANS ("Show password"), BinaryData::eyeoff_svg,
                                          BinaryData::eyeoff_svgSize, BinaryData::eye_svg, BinaryData::eye_svgSize);
    showPasswordButton->setColour (juce::DrawableButton::backgroundOnColourId, transparent);
    showPasswordButton->setClickingTogglesState (false);   // the handler toggles it
    showPasswordButton->addListener (this);

    pasteLinkButton = makeImageButton ("paste", TRANS ("Paste Share Link"),
                                       TRANS ("Paste connection information from the clipboard"),
                                       BinaryData::paste_icon_svg, BinaryData::paste_icon_svgSize);
    pasteLinkButton->addListener (this);

    copyLinkButton = makeImageButton ("copy", TRANS ("Copy Share Link"),
                                      TRANS ("Copy connection information to the clipboard to share"),
                                      BinaryData::copy_icon_svg, BinaryData::copy_icon_svgSize);
    copyLinkButton->addListener (this);

    groupNameLabel = std::make_unique<juce::Label> ("servergroupst", TRANS ("Group Name:"));
    configServerLabel (groupNameLabel.get());
    groupNameLabel->setMinimumHorizontalScale (0.8f);

    serverHostLabel = std::make_unique<juce::Label> ("serverhostst", TRANS ("Connection Server:"));
    configServerLabel (serverHostLabel.get());

    groupPasswordLabel = std::make_unique<juce::Label> ("servergrouppassst", TRANS ("Password:"));
    configServerLabel (groupPasswordLabel.get());

    groupPasswordEditor = makeEditor ("grouppass", TRANS ("Optional Group Password"), juce::Font (14.0f * scale), true);
    groupPasswordEditor->setTextToShowWhenEmpty (TRANS ("optional"), placeholderColour);
    groupPasswordEditor->setText (currentConnectionInfo.groupPassword, false);
    groupPasswordEditor->addListener (this);

    serverStatusLabel = makeInfoLabel ("servstat", {}, 16.0f, juce::Justification::centred, juce::Colour (0x99ffaaaa), 0.75f);
    serverInfoLabel = makeInfoLabel ("servinfo", {}, 16.0f, juce::Justification::centred, juce::Colour (0x99dddddd), 0.85f);
    serverAudioInfoLabel = makeInfoLabel ("servaudioinfo",
        TRANS ("The connection server is only used to help users find each other, no audio passes through it. "
               "All audio is sent directly between users (peer to peer)."),
        14.0f, juce::Justification::centredTop, juce::Colour (0x99aaaaaa), 0.75f);

    // The public groups' status: no page shows it, the main window writes into it.
    publicStatusLabel = makeInfoLabel ("pubsrvinfo", {}, 16.0f, juce::Justification::centred, juce::Colour (0x99ffaaaa), 0.75f);

    // Recents page:
    recentsListBox = std::make_unique<juce::ListBox> ("recentslist", &recentsModel);
    recentsListBox->setTitle (TRANS ("Recents List"));
    recentsListBox->setRowHeight (50);
    recentsListBox->setOutlineThickness (1);
    recentsListBox->setColour (juce::ListBox::outlineColourId, juce::Colour (0x00b2b2b2));
    recentsListBox->setColour (juce::ListBox::backgroundColourId, juce::Colour (0x001a1f1a));
    recentsListBox->setColour (juce::ListBox::textColourId, juce::Colours::whitesmoke.withAlpha ((juce::uint8) 0xcc));
    recentsListBox->getViewport()->setScrollBarsShown (true, false);
    recentsListBox->setRowSelectedOnMouseDown (false);   // the click runs on mouse up ...
    recentsRowPressSelector = std::make_unique<RowPressSelector> (*recentsListBox);
    recentsListBox->addMouseListener (recentsRowPressSelector.get(), true);   // ... the selection on mouse down

    clearRecentsButton = std::make_unique<TeskTextButton> ("clearrecent");
    clearRecentsButton->setButtonText (TRANS ("Clear All"));
    clearRecentsButton->setTextJustification (juce::Justification::centred);
    clearRecentsButton->addListener (this);

    // The children.
    for (auto* c : std::initializer_list<juce::Component*> { directConnectButton.get(), remoteAddressEditor.get(),
                                                             remoteAddressLabel.get(), directConnectDescriptionLabel.get(),
                                                             localAddressEditor.get(), localAddressLabel.get() })
        directConnectContainer->addAndMakeVisible (c);

    for (auto* c : std::initializer_list<juce::Component*> { connectToGroupButton.get(), serverHostEditor.get(),
                                                             userNameEditor.get(), userNameLabel.get(), groupNameEditor.get(),
                                                             randomGroupButton.get(), showPasswordButton.get(),
                                                             pasteLinkButton.get(), copyLinkButton.get(), groupNameLabel.get(),
                                                             serverHostLabel.get(), groupPasswordLabel.get(),
                                                             groupPasswordEditor.get(), serverStatusLabel.get(),
                                                             serverInfoLabel.get(), serverAudioInfoLabel.get() })
        privateGroupContainer->addAndMakeVisible (c);

    recentsContainer->addAndMakeVisible (recentsListBox.get());
    recentsContainer->addAndMakeVisible (clearRecentsButton.get());

    for (auto* c : std::initializer_list<juce::Component*> { titleBackground.get(), tabs.get(), titleLabel.get(),
                                                             closeButton.get(), menuButton.get() })
        addAndMakeVisible (c);
    addChildComponent (publicStatusLabel.get());

    // The word grammar of the random group names.
    std::istringstream grammarText (std::string (BinaryData::wordmaker_g, (size_t) BinaryData::wordmaker_gSize));
    randomSentenceGenerator = std::make_unique<RandomSentenceGenerator> (grammarText);
    randomSentenceGenerator->capitalizeWords = true;

    // Keyboard focus.
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    tabs->setFocusContainerType (juce::Component::FocusContainerType::none);
    tabs->setWantsKeyboardFocus (true);
    tabBar.setFocusContainerType (juce::Component::FocusContainerType::none);
    tabBar.setWantsKeyboardFocus (true);
    for (int i = 0; i < tabBar.getNumTabs(); ++i)
        configTabButton (*tabBar.getTabButton (i));
    // Where the focus is shows: the fields show their caret and outline, the rest a ring.
    focusRing = std::make_unique<KeyboardFocusRing> (*this);
    directConnectFocusRing = std::make_unique<KeyboardFocusRing> (*directConnectContainer);

    // The flex boxes, which every resize then lays out.
    updateLayout();
}

ConnectView::~ConnectView()
{
    popTip.reset();

    // The call-out's viewport only shows the direct-connect panel: take the panel out before
    // the box goes, and let the box go.
    if (auto* box = directConnectCallout.getComponent())
    {
        if (auto* holder = directConnectContainer->getParentComponent())
            holder->removeChildComponent (directConnectContainer.get());
        box->dismiss();
    }
    directConnectCallout = nullptr;

    if (recentsListBox != nullptr && recentsRowPressSelector != nullptr)
        recentsListBox->removeMouseListener (recentsRowPressSelector.get());
}

void ConnectView::configTabButton (juce::TabBarButton& button)
{
    button.setWantsKeyboardFocus (true);
    button.setRadioGroupId (tabRadioGroup);
}

juce::Array<juce::TextEditor*> ConnectView::getTextFields()
{
    return { serverHostEditor.get(), userNameEditor.get(), groupNameEditor.get(), groupPasswordEditor.get(),
             remoteAddressEditor.get() };
}

// GCC 12 takes the framework's listener-list iterator, which unlinks itself on exit, for a
// dangling pointer once it is inlined here.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
void ConnectView::callConnectionsChanged()
{
    callListeners ([this] (Listener& l) { l.connectionsChanged (this); });
}
JUCE_END_IGNORE_WARNINGS_GCC_LIKE
