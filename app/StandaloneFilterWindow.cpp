/*
 * Builds the top-level window around a plugin holder and keeps three sizes in step: the editor's,
 * the content component's and the window's. The constructor makes the holder, then the content,
 * which creates the editor and fills its hooks, and last places the window from the settings. When
 * the editor changes size, the content resizes itself around it and the window follows. Teardown
 * and reset share one order: detach the engine from the player, delete the content with its
 * editor, then let the engine go, because the editor's removal still needs a live engine.
 */
#include "StandaloneFilterWindow.h"

#include "MainWindowAccess.h"
#include "TeskStandaloneFilterApp.h"

namespace juce
{

namespace
{
// Passed as the fallback when reading the window keys, so an absent key and a stored -100 look the
// same.
constexpr int unknownWindowValue = -100;
}

//==============================================================================
StandaloneFilterWindow::StandaloneFilterWindow (const String& title,
                                                Colour backgroundColour,
                                                PropertySet* settingsToUse,
                                                bool takeOwnershipOfSettings,
                                                const String& preferredDefaultDeviceName,
                                                const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
                                                const Array<PluginInOuts>& constrainToConfiguration,
                                                bool autoOpenMidiDevices,
                                                HolderFactory holderFactory)
    : DocumentWindow (title, backgroundColour, DocumentWindow::minimiseButton | DocumentWindow::maximiseButton | DocumentWindow::closeButton),
      optionsButton (TRANS ("Options"))
{
    setTitleBarButtonsRequired (DocumentWindow::minimiseButton | DocumentWindow::maximiseButton | DocumentWindow::closeButton, false);

    Component::addAndMakeVisible (optionsButton);
    optionsButton.addListener (this);
    optionsButton.setTriggeredOnMouseDown (true);

    setUsingNativeTitleBar (true);
    setResizable (true, false);

    // A factory receives the settings alone; the ownership, device and MIDI arguments then have no
    // effect. It must return a holder, because the content component dereferences it while being
    // built.
    if (holderFactory != nullptr)
        pluginHolder = holderFactory (settingsToUse);
    else
        pluginHolder = std::make_unique<StandalonePluginHolder> (settingsToUse, takeOwnershipOfSettings,
                                                                 preferredDefaultDeviceName, preferredSetupOptions,
                                                                 constrainToConfiguration, autoOpenMidiDevices);

    // The content comes first: it gives the window its natural size and its limits, and
    // placeFromSettings falls back on that size and applies those limits.
    setContent();
    placeFromSettings (pluginHolder != nullptr ? pluginHolder->settings : nullptr);

    onQuitRequested = []
    {
        if (auto* app = JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    };
}

void StandaloneFilterWindow::saveWindowBounds()
{
    if (pluginHolder == nullptr)
        return;
    if (auto* props = pluginHolder->settings)
    {
        props->setValue ("windowX", getX());
        props->setValue ("windowY", getY());
        props->setValue ("windowW", getWidth());
        props->setValue ("windowH", getHeight());
    }
}

StandaloneFilterWindow::~StandaloneFilterWindow()
{
    if (pluginHolder != nullptr)
    {
        // The settings are reached through the holder, so the bounds are stored while it still
        // exists.
        saveWindowBounds();
        pluginHolder->player.setProcessor (nullptr);
    }

    // The content's destructor reports the editor's end to the engine and may remove a listener
    // from the holder, so it must run before the holder is released.
    clearContentComponent();
    pluginHolder = nullptr;
}

void StandaloneFilterWindow::setContent()
{
    auto* content = new MainContentComponent (*this);
    // The second argument makes the window fit the content now and follow its later size changes.
    // The window owns the content from here on.
    setContentOwned (content, true);

    auto* editor = content->getEditor();

    // Every main window gets the application's own hooks, the one after a reset too.
    if (auto* mainWindow = dynamic_cast<MainWindowAccess*> (editor))
        if (auto* app = dynamic_cast<VelorinStandaloneFilterApp*> (JUCEApplicationBase::getInstance()))
            app->installApplicationHooks (*mainWindow);

    // The window's size limits are the main window's, with the content's margins around it.
    if (editor != nullptr)
    {
        if (auto* limits = editor->getConstrainer())
        {
            // The difference is whatever the content adds around the editor. With the 60 pixel
            // strip shown, an editor minimum height of 400 becomes 460 for the content; without it
            // both differences are 0.
            const int extraWidth = content->getWidth() - editor->getWidth();
            const int extraHeight = content->getHeight() - editor->getHeight();
            setResizeLimits (limits->getMinimumWidth() + extraWidth, limits->getMinimumHeight() + extraHeight,
                             limits->getMaximumWidth() + extraWidth, limits->getMaximumHeight() + extraHeight);
        }
    }
}

void StandaloneFilterWindow::placeFromSettings (PropertySet* props)
{
    if (props == nullptr)
    {
        centreWithSize (getWidth(), getHeight());
        return;
    }

    const int x = props->getIntValue ("windowX", unknownWindowValue);
    const int y = props->getIntValue ("windowY", unknownWindowValue);
    const int w = props->getIntValue ("windowW", unknownWindowValue);
    const int h = props->getIntValue ("windowH", unknownWindowValue);
    // Position and size each count only as a pair. With windowX 40, windowY 60 and windowW 900 but
    // no windowH, the window goes to (40, 60) and keeps its current size, ignoring the 900.
    const bool sizeKnown = w != unknownWindowValue && h != unknownWindowValue;

    if (x != unknownWindowValue && y != unknownWindowValue)
    {
        const Rectangle<int> bounds (x, y, sizeKnown ? w : getWidth(), sizeKnown ? h : getHeight());

        // The four false flags say that no edge is being dragged. The constrainer still applies
        // its size limits, so a stored width of 600 under a minimum of 800 becomes 800.
        if (auto* constrainer = getConstrainer())
            constrainer->setBoundsForComponent (this, bounds, false, false, false, false);
        else
            setBounds (bounds);
    }
    else if (sizeKnown)
    {
        centreWithSize (w, h);
    }
    else
    {
        centreWithSize (getWidth(), getHeight());
    }
}

AudioProcessor* StandaloneFilterWindow::getAudioProcessor() const noexcept
{
    return pluginHolder != nullptr ? pluginHolder->processor.get() : nullptr;
}

AudioDeviceManager& StandaloneFilterWindow::getDeviceManager() const noexcept
{
    // Needs a holder: unlike getAudioProcessor, there is no null result to fall back on.
    return pluginHolder->deviceManager;
}

void StandaloneFilterWindow::resetToDefaultState()
{
    // The audio thread must lose the engine before it is deleted. The holder itself stays, so its
    // device manager and option values carry over to the new engine.
    pluginHolder->player.setProcessor (nullptr);
    clearContentComponent();
    pluginHolder->deletePlugin();

    // Removed before the new engine is made, so that creating it cannot find the old state in the
    // settings.
    if (auto* props = pluginHolder->settings)
        props->removeValue ("filterState");

    pluginHolder->createPlugin();
    setContent();
    // The player gets the new engine last, once its editor and hooks are in place.
    pluginHolder->player.setProcessor (pluginHolder->processor.get());
}

void StandaloneFilterWindow::closeButtonPressed()
{
    // Saved before asking to quit, since a granted request may leave no later chance. The window
    // does not close itself here; a refused request leaves it open and working.
    if (pluginHolder != nullptr)
        pluginHolder->savePluginState();

    if (onQuitRequested != nullptr)
        onQuitRequested();
}

void StandaloneFilterWindow::resized()
{
    DocumentWindow::resized();
    // A drawn title bar of 26 pixels gives a button 18 high. With the native title bar the height
    // is 0 - 8, which JUCE clamps to 0.
    optionsButton.setBounds (8, 6, 60, getTitleBarHeight() - 8);
}

void StandaloneFilterWindow::buttonClicked (Button*)
{
    PopupMenu m;
    m.addItem (1, TRANS ("Audio/MIDI Settings..."));
    m.addSeparator();
    m.addItem (2, TRANS ("Save current state..."));
    m.addItem (3, TRANS ("Load a saved state..."));
    m.addSeparator();
    m.addItem (4, TRANS ("Reset to default state"));

    // The menu returns at once and reports later. forComponent tracks the window, so the callback
    // gets null instead of a dangling pointer if the window is deleted meanwhile.
    m.showMenuAsync (PopupMenu::Options(),
                     ModalCallbackFunction::forComponent (menuCallback, this));
}

void StandaloneFilterWindow::menuCallback (int result, StandaloneFilterWindow* window)
{
    // Result 0 means the menu was dismissed without a choice.
    if (window == nullptr || result == 0)
        return;

    switch (result)
    {
        case 1:  window->pluginHolder->showAudioSettingsDialog(); break;
        case 4:  window->resetToDefaultState(); break;
        default: break;   // 2 and 3 do nothing: setup files are the main window's
    }
}

//==============================================================================
StandaloneFilterWindow::MainContentComponent::NotificationArea::NotificationArea (Button::Listener* settingsButtonListener)
    : notification ("notification", TRANS ("Audio input is muted to avoid\nfeedback loop.\nHeadphones recommended!")),
      unmuteButton (TRANS ("Unmute Input"))
{
    // Opaque promises JUCE that paint covers the whole area; its two fills together do so, and
    // must continue to.
    setOpaque (true);

    notification.setColour (Label::textColourId, Colours::black);

    unmuteButton.setColour (TextButton::textColourOffId, Colours::white);
    unmuteButton.setColour (TextButton::buttonColourId, Colours::red);
    unmuteButton.addListener (settingsButtonListener);

    addAndMakeVisible (notification);
    addAndMakeVisible (unmuteButton);
}

void StandaloneFilterWindow::MainContentComponent::NotificationArea::paint (Graphics& g)
{
    auto r = getLocalBounds();

    g.setColour (Colours::darkgoldenrod);
    // removeFromBottom also shrinks r, so the second fill stops above this one pixel line.
    g.fillRect (r.removeFromBottom (1));

    g.setColour (Colours::lightgoldenrodyellow);
    g.fillRect (r);
}

void StandaloneFilterWindow::MainContentComponent::NotificationArea::resized()
{
    // In a strip of 400 by 60, the inset leaves 390 by 50: 70 wide for the button and 320 for the
    // label.
    auto r = getLocalBounds().reduced (5);

    unmuteButton.setBounds (r.removeFromRight (70));
    notification.setBounds (r);
}

//==============================================================================
StandaloneFilterWindow::MainContentComponent::MainContentComponent (StandaloneFilterWindow& filterWindow)
    : owner (filterWindow),
      notification (std::make_unique<NotificationArea> (static_cast<Button::Listener*> (this)))
{
    shouldShowNotification = false;

    auto& holder = *owner.pluginHolder;

    // JUCE hands back an editor that is already open instead of making a second one, so earlier
    // content must be cleared before new content is built.
    if (holder.processor != nullptr)
        editor.reset (holder.processor->createEditorIfNeeded());

    // The hooks are set before the editor becomes visible, so it does not appear with them still
    // empty.
    installHostHooks();

    if (editor != nullptr)
    {
        editor->addComponentListener (this);
        // The editor got its first size before this component listened, so that size is taken over
        // by hand once.
        handleMovedOrResized();
        addAndMakeVisible (editor.get());
    }

    addChildComponent (notification.get());

    if (holder.potentialFeedbackLoop)
    {
        holder.shouldMuteInput.addListener (this);
        // Remembered so that the destructor removes the listener just when one was added.
        listensToMuteOption = true;
        shouldShowNotification = holder.shouldMuteInput.getValue();
    }

    notification->setVisible (shouldShowNotification);

    // Without an editor the content still gets a usable size, 400 by 300.
    const int editorWidth = editor != nullptr ? editor->getWidth() : 400;
    const int editorHeight = editor != nullptr ? editor->getHeight() : 300;
    setSize (editorWidth, editorHeight + (shouldShowNotification ? notificationHeight : 0));
}

StandaloneFilterWindow::MainContentComponent::~MainContentComponent()
{
    if (editor != nullptr)
    {
        // Listening stops first, so no resize callback arrives during teardown. The engine must
        // then forget its active editor before the editor is deleted.
        editor->removeComponentListener (this);

        if (auto* holder = owner.pluginHolder.get(); holder != nullptr && holder->processor != nullptr)
            holder->processor->editorBeingDeleted (editor.get());

        editor = nullptr;
    }

    if (listensToMuteOption && owner.pluginHolder != nullptr)
        owner.pluginHolder->shouldMuteInput.removeListener (this);
}

void StandaloneFilterWindow::MainContentComponent::installHostHooks()
{
    auto* mainWindow = dynamic_cast<MainWindowAccess*> (editor.get());

    if (mainWindow == nullptr)
        return;

    // The holder outlives every content component of its window, so these pointers stay valid
    // as long as the editor that holds them.
    auto* holder = owner.pluginHolder.get();
    auto deviceManager = [holder] { return &holder->deviceManager; };

    mainWindow->deviceManagerHook = deviceManager;
    mainWindow->setViewDeviceManagerHooks (deviceManager);
    // A standalone window has no host application around it, so these three hooks give fixed
    // answers: not connected, an empty icon and no switch.
    mainWindow->interAppConnectedHook = [] { return false; };
    mainWindow->hostIconHook = [] (int) { return Image(); };
    mainWindow->switchToHostHook = [] {};
    // These hooks return addresses of the holder's own fields, not copies, so a change made
    // through them lands in the holder and outlasts a reset of the engine.
    mainWindow->overrideSampleRateValueHook = [holder] { return &holder->shouldOverrideSampleRate; };
    mainWindow->checkForNewVersionValueHook = [holder] { return &holder->shouldCheckForNewVersion; };
    mainWindow->allowBluetoothInputValueHook = [holder] { return &holder->allowBluetoothInput; };
    mainWindow->recentSetupFilesHook = [holder] { return &holder->recentSetupFiles; };
    mainWindow->lastSetupFolderHook = [holder] { return &holder->lastRecentsSetupFolder; };
}

void StandaloneFilterWindow::MainContentComponent::resized()
{
    marginTop = marginBottom = marginLeft = marginRight = 0;

    auto r = getLocalBounds();

    if (shouldShowNotification)
    {
        notification->setBounds (r.removeFromTop (jmin (notificationHeight, r.getHeight())));
        // Must be set before the editor is resized below, because that calls handleMovedOrResized
        // at once, which adds the margins back. For content of 1000 by 660 with the strip, the
        // editor gets 600 and 60 + 600 is 660 again, so setSize changes nothing and the exchange
        // ends.
        marginTop += notificationHeight;
    }

    if (editor != nullptr)
        editor->setBounds (r);
}

void StandaloneFilterWindow::MainContentComponent::valueChanged (Value& value)
{
    shouldShowNotification = value.getValue();
    notification->setVisible (shouldShowNotification);

    // Growing or shrinking the content by the strip keeps the editor's size: an editor 600 high
    // sits in 660 with the strip and in 600 without. The size change runs resized, which moves the
    // editor.
    if (editor != nullptr)
        setSize (editor->getWidth(), editor->getHeight() + (shouldShowNotification ? notificationHeight : 0));
}

void StandaloneFilterWindow::MainContentComponent::buttonClicked (Button*)
{
    // Only the value is written here; the strip disappears when valueChanged hears of it.
    owner.pluginHolder->shouldMuteInput.setValue (false);
}

void StandaloneFilterWindow::MainContentComponent::componentMovedOrResized (Component&, bool, bool wasResized)
{
    // Pure moves are ignored, such as the editor shifting down when the strip appears, since they
    // do not alter the size needed.
    if (wasResized)
        handleMovedOrResized();
}

void StandaloneFilterWindow::MainContentComponent::handleMovedOrResized()
{
    if (editor == nullptr)
        return;

    // Uses the margins from the last resized call; before the first one they are all 0.
    setSize (marginLeft + editor->getWidth() + marginRight,
             marginTop + editor->getHeight() + marginBottom);
}

} // namespace juce
