// ConnectView: the connect flow, the buttons' and fields' handlers and the form refresh.
//
// A connection attempt: the record is copied into the main window's record, checked (group
// name unless allowed empty, and no longer than the connection protocol takes; user name,
// server address), and on success the engine is disconnected at once and connected again
// connectDelayMs later from the delayed-connect timer, with whatever the record holds then.
// Message thread only.
#include "ConnectView.h"

#include "CalloutHelpers.h"
#include "DefaultConnectionTarget.h"
#include "TeskCallOutBox.h"
#include "VelorinPluginEditor.h"
#include "net_protocol.h"

#include <cmath>

namespace
{
/** The direct-connect panel's own size, and the widest its content is laid out. */
constexpr int directConnectPanelWidth = 320, directConnectPanelHeight = 250;
/** A parent at least this high shows the whole direct-connect panel. */
constexpr int directConnectRoomyParentHeight = 274;

/** A port number from the text: surrounding white space, an optional sign and the leading
    digits (0 when the text starts with neither). Digits beyond any valid port stop counting,
    so a long number stays out of range instead of wrapping round into it. */
int readPort (const juce::String& text)
{
    const auto trimmed = text.trim();
    auto p = trimmed.getCharPointer();
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;

    constexpr int outOfRange = 1000000;
    int value = 0;
    for (auto c = *p; c >= '0' && c <= '9'; c = *++p)
        value = juce::jmin (outOfRange, value * 10 + (int) (c - '0'));
    return negative ? -value : value;
}

bool isValidPort (int port)
{
    return port >= 1 && port <= 65535;
}

/** The form's name, group and group password into the record (the first two trimmed). */
void storeFormInRecord (ConnectView& view)
{
    auto& info = view.currentConnectionInfo;
    info.userName = view.userNameEditor->getText().trim();
    info.groupName = view.groupNameEditor->getText().trim();
    info.groupPassword = view.groupPasswordEditor->getText();
}

/** A failed check: the message on the status line (and on the hidden public-group status, so
    that a public record's failure reads the same wherever it is looked for), the field marked. */
void reportFailedCheck (ConnectView& view, const juce::String& message, juce::TextEditor& field)
{
    view.serverStatusLabel->setText (message, juce::dontSendNotification);
    view.publicStatusLabel->setText (message, juce::dontSendNotification);
    field.setColour (juce::TextEditor::backgroundColourId, ConnectView::errorFieldColour);
    field.repaint();
    view.serverInfoLabel->setVisible (false);
    view.serverStatusLabel->setVisible (true);
}

void markPassed (juce::TextEditor& field)
{
    field.setColour (juce::TextEditor::backgroundColourId, ConnectView::normalFieldColour);
    field.repaint();
}

/** Where the panel's pop-ups go: the main window when the panel sits in one, else the menu
    button's parent. */
juce::Component* popupParentFor (juce::Component& anchor)
{
    if (auto* editor = anchor.findParentComponentOfClass<VelorinAudioProcessorEditor>())
        return editor;
    return anchor.getParentComponent();
}

/** The anchor's bounds in the pop-up parent's coordinates. */
juce::Rectangle<int> boundsIn (juce::Component* parent, juce::Component& anchor)
{
    if (parent == nullptr)
        return anchor.getBounds();
    return parent->getLocalArea (anchor.getParentComponent(), anchor.getBounds());
}
} // namespace

//==============================================================================
// Connecting

void ConnectView::connectWithInfo (const OvoServerConnectionInfo& info, bool allowEmptyGroup)
{
    // The record is taken whole, before any check, so that a failed one is still what the form
    // refreshes from; the credential key comes with it, so a new target never keeps the key
    // (and so the stored passwords) of the record it replaces.
    currentConnectionInfo = info;
    const auto& record = currentConnectionInfo;

    // A failed check also drops a connect still waiting from an earlier start: nothing is
    // connected with a record that failed.
    auto fail = [this] (const juce::String& message, juce::TextEditor& field) {
        stopTimer (delayedConnectTimerId);
        reportFailedCheck (*this, message, field);
    };

    // The group name is not trimmed here: a name of spaces is a name.
    if (record.groupName.isEmpty() && ! allowEmptyGroup)
    {
        fail (TRANS ("You need to specify a group name!"), *groupNameEditor);
        return;
    }
    // The connection protocol's limit, in bytes of UTF-8: a longer name would log in and then
    // never join (the client refuses to send it).
    if (record.groupName.getNumBytesAsUTF8() > ovo::net::protocol::max_name_size)
    {
        fail (TRANS ("Group name is too long!"), *groupNameEditor);
        return;
    }
    markPassed (*groupNameEditor);

    if (record.userName.trim().isEmpty())
    {
        fail (TRANS ("You need to specify a user name!"), *userNameEditor);
        return;
    }
    markPassed (*userNameEditor);
    markPassed (*groupPasswordEditor);

    if (record.serverHost.isEmpty() || ! isValidPort (record.serverPort))
    {
        fail (TRANS ("Server address is invalid!"), *serverHostEditor);
        return;
    }

    connectionStarted = true;
    processor.disconnectFromServer();
    // One delayed connect at a time: a second start within the delay restarts the timer.
    delayedConnectStartMs = juce::Time::getMillisecondCounterHiRes();
    startTimer (delayedConnectTimerId, connectDelayMs);
    markPassed (*serverHostEditor);
}

void ConnectView::timerCallback (int timerId)
{
    if (timerId != delayedConnectTimerId)
        return;

    // The framework counts a timer's period from its own last tick, which may lie before the
    // start: never connect before the whole delay has passed.
    const double elapsed = juce::Time::getMillisecondCounterHiRes() - delayedConnectStartMs;
    if (elapsed >= 0.0 && elapsed < connectDelayMs)
    {
        startTimer (delayedConnectTimerId, juce::jmax (1, (int) std::ceil (connectDelayMs - elapsed)));
        return;
    }
    stopTimer (delayedConnectTimerId);

    const auto record = currentConnectionInfo;
    processor.connectToServer (record.serverHost, record.serverPort, record.userName, record.userPassword);
    callConnectionsChanged();
}

void ConnectView::connectToGroupPressed()
{
    if (processor.isConnectedToServer())
        processor.disconnectFromServer();

    // "host", "host:port" or nothing (the default server). The tokenizer gives an empty token
    // for each colon in a row and none for an empty text.
    const auto parts = juce::StringArray::fromTokens (serverHostEditor->getText(), ":", "");
    juce::String host = DefaultConnectionTarget::defaultServerHost();
    int port = defaultServerPort;
    if (! parts.isEmpty())
    {
        host = parts[0].trim();
        port = parts.size() > 1 ? readPort (parts[1]) : defaultServerPort;
    }

    OvoServerConnectionInfo info;
    info.userName = userNameEditor->getText().trim();
    info.groupName = groupNameEditor->getText().trim();
    info.groupPassword = groupPasswordEditor->getText();
    info.groupIsPublic = false;
    info.serverHost = host;
    info.serverPort = port;
    info.timestamp = 0;

    connectWithInfo (info, false);
    // Told now whatever the checks said; a started connect tells them again once it runs.
    callConnectionsChanged();
}

void ConnectView::directConnectPressed()
{
    // "host:port", "host/port" or "host port"; no port means the default direct-connect port.
    const auto parts = juce::StringArray::fromTokens (remoteAddressEditor->getText(), ":/ ", "");
    if (parts.isEmpty())
        return;

    const auto host = parts[0].trim();
    const int port = parts.size() > 1 ? readPort (parts[1]) : defaultDirectConnectPort;
    if (host.isEmpty() || ! isValidPort (port))
        return;

    // The other side is asked to send back unless we are not listening anyway.
    const auto* recvMute = processor.getValueTreeState().getRawParameterValue (VelorinAudioProcessor::paramMainRecvMute);
    const bool reciprocate = recvMute == nullptr || recvMute->load() == 0.0f;

    if (! processor.connectRemotePeer (host, port, {}, {}, reciprocate))
        return;

    setVisible (false);
    CalloutHelpers::dismissIfOpen (directConnectCallout);
}

//==============================================================================
// Menu and the direct-connect call-out

void ConnectView::showAdvancedMenu()
{
    juce::Array<GenericItemChooserItem> items;
    items.add (GenericItemChooserItem (TRANS ("Connect to Raw Address...")));

    auto* parent = popupParentFor (*menuButton);
    const auto area = boundsIn (parent, *menuButton);
    const int maxHeight = parent != nullptr ? parent->getHeight() - 30 : 0;

    juce::Component::SafePointer<ConnectView> safeThis (this);
    GenericItemChooser::launchPopupChooser (
        items, area, parent,
        [safeThis] (GenericItemChooser*, int) {
            if (auto* view = safeThis.getComponent())
                view->showDirectConnectCallout();
        },
        -1, maxHeight);
}

void ConnectView::showDirectConnectCallout()
{
    auto* parent = popupParentFor (*menuButton);
    auto& room = parent != nullptr ? *parent : static_cast<juce::Component&> (*this);

    // As much of the panel as the parent has room for; the rest scrolls.
    auto viewport = std::make_unique<juce::Viewport>();
    const bool roomy = room.getHeight() >= directConnectRoomyParentHeight;
    const int widthCap = roomy ? directConnectPanelWidth : directConnectPanelWidth + 1 + viewport->getScrollBarThickness();
    viewport->setSize (juce::jmax (0, juce::jmin (room.getWidth() - 10, widthCap)),
                       roomy ? directConnectPanelHeight : juce::jmax (0, room.getHeight() - 24));

    // The panel is ours and outlives the box: the viewport only shows it.
    directConnectContainer->setBounds (0, 0, directConnectPanelWidth, directConnectPanelHeight);
    viewport->setViewedComponent (directConnectContainer.get(), false);
    directConnectContainer->setVisible (true);
    const int contentWidth = juce::jmin (directConnectContainer->getWidth(), privateGroupMaxWidth);
    directConnectBox.performLayout (juce::Rectangle<int> ((directConnectContainer->getWidth() - contentWidth) / 2, 0,
                                                          contentWidth, directConnectContainer->getHeight()));

    auto& box = TeskCallOutBox::launchAsynchronously (std::move (viewport), boundsIn (parent, *menuButton), parent,
                                                      false, {});
    box.setDismissalMouseClicksAreAlwaysConsumed (true);
    directConnectCallout = &box;
}

//==============================================================================
// Buttons

void ConnectView::buttonClicked (juce::Button* button)
{
    if (button == nullptr)
        return;

    if (button == connectToGroupButton.get())
    {
        connectToGroupPressed();
    }
    else if (button == directConnectButton.get())
    {
        directConnectPressed();
    }
    else if (button == showPasswordButton.get())
    {
        showPasswordButton->setToggleState (! showPasswordButton->getToggleState(), juce::dontSendNotification);
        storeFormInRecord (*this);
        updateState();
    }
    else if (button == randomGroupButton.get())
    {
        groupNameEditor->setText (juce::String (randomSentenceGenerator->randomSentence ("<start>")), false);
    }
    else if (button == pasteLinkButton.get())
    {
        if (attemptToPasteConnectionFromClipboard())
        {
            updateServerFieldsFromConnectionInfo();
            updateServerStatusLabel (TRANS ("Filled in Group information from clipboard! Press 'Connect to Group' to join..."));
        }
    }
    else if (button == copyLinkButton.get())
    {
        if (copyInfoToClipboard (false))
            showPopTip (TRANS ("Copied connection info to clipboard for you to share with others"), 3000,
                        copyLinkButton.get(), 256);
    }
    else if (button == closeButton.get())
    {
        setVisible (false);
        processor.setWatchPublicGroups (false);
        updateState();
    }
    else if (button == menuButton.get())
    {
        showAdvancedMenu();
    }
    else if (button == clearRecentsButton.get())
    {
        processor.clearRecentServerConnectionInfos();
        updateRecents();
    }
}

//==============================================================================
// Text fields (server, name, group and group password; the direct connection's remote address)

void ConnectView::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    // Return connects, as the default button of the field's page: Direct Connect from the
    // remote address, "Connect to Group" from the private group's fields.
    auto& button = &editor == remoteAddressEditor.get() ? *directConnectButton : *connectToGroupButton;
    if (button.isShowing())
        button.triggerClick();
}

void ConnectView::textEditorEscapeKeyPressed (juce::TextEditor& editor)
{
    // Escape leaves the field for its page's button, without pressing it.
    if (&editor == remoteAddressEditor.get())
    {
        if (directConnectButton->isShowing())
            directConnectButton->grabKeyboardFocus();
    }
    else if (isVisible())
        connectToGroupButton->grabKeyboardFocus();
}

void ConnectView::textEditorTextChanged (juce::TextEditor& editor)
{
    // While not connected the typed name is the engine's name at once.
    if (&editor == userNameEditor.get() && ! processor.isConnectedToServer())
        processor.setCurrentUsername (editor.getText().trim());
}

void ConnectView::textEditorFocusLost (juce::TextEditor&) {}

void ConnectView::visibilityChanged()
{
    // The framework may call this while the controls are still being built.
    if (isVisible() || showPasswordButton == nullptr)
        return;

    // Hiding keeps what was typed and masks the password again.
    showPasswordButton->setToggleState (false, juce::dontSendNotification);
    storeFormInRecord (*this);
    updateState();
}

//==============================================================================
// Refresh

void ConnectView::updateState()
{
    localAddressEditor->setText (processor.getLocalIPAddress().toString() + ":" + juce::String (processor.getUdpLocalPort()),
                                 false);

    serverInfoLabel->setText (TRANS ("All who join the same Group will be able to connect with each other."),
                              juce::dontSendNotification);
    serverInfoLabel->setVisible (true);
    serverStatusLabel->setVisible (false);

    updateServerFieldsFromConnectionInfo();
    updateRecents();

    // The first refresh opens on the recents when there are any (narrow arrangement only).
    if (firstUpdatePending)
    {
        if (tabs->getNumTabs() >= 2)
            tabs->setCurrentTabIndex (recentsModel.recents.isEmpty() ? 1 : 0);
        firstUpdatePending = false;
    }
}

void ConnectView::updateServerFieldsFromConnectionInfo()
{
    const auto& info = currentConnectionInfo;

    serverHostEditor->setText (info.serverPort == defaultServerPort ? info.serverHost
                                                                    : info.serverHost + ":" + juce::String (info.serverPort),
                               false);
    userNameEditor->setText (info.userName, false);

    // A public group's name is not shown on the private page; an empty name leaves the field.
    if (! info.groupIsPublic && info.groupName.isNotEmpty())
        groupNameEditor->setText (info.groupName, false);

    groupPasswordEditor->setPasswordCharacter (showPasswordButton->getToggleState() ? 0 : (juce::juce_wchar) 0x2022);
    groupPasswordEditor->setText (info.groupPassword, false);
}

void ConnectView::updateServerStatusLabel (const juce::String& message)
{
    serverStatusLabel->setText (message, juce::dontSendNotification);
    serverInfoLabel->setVisible (false);
    serverStatusLabel->setVisible (true);
}

void ConnectView::updatePublicGroups()
{
    // No page shows the public groups; the copy is kept for whoever asks.
    processor.getPublicGroupInfos (publicGroups);
}

void ConnectView::configServerLabel (juce::Label* label)
{
    if (label == nullptr)
        return;
    label->setFont (juce::Font (14.0f, juce::Font::plain));
    label->setColour (juce::Label::textColourId, juce::Colour (0x90eeeeee));
    label->setJustificationType (juce::Justification::centredRight);
}
