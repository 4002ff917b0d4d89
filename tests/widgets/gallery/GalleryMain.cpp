// widget_gallery: the widget gallery in a window of its own, drawn with the program's
// look-and-feel, for a person to look at and take screenshots of.
// Run by hand: build/tests/widget_gallery   (under tests/host/with-xvfb.sh without a display)
#include "TeskLookAndFeel.h"
#include "WidgetGallery.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
class GalleryWindow : public juce::DocumentWindow
{
public:
    GalleryWindow() : juce::DocumentWindow ("Widget gallery", juce::Colours::black, juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar (true);
        setContentOwned (new WidgetGallery(), true);
        centreWithSize (getWidth(), getHeight());
        setVisible (true);
    }
    void closeButtonPressed() override { juce::JUCEApplication::quit(); }
};

class GalleryApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "widget_gallery"; }
    const juce::String getApplicationVersion() override { return "1"; }
    void initialise (const juce::String&) override
    {
        lookAndFeel = std::make_unique<TeskLookAndFeel> (false);
        juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());
        window = std::make_unique<GalleryWindow>();
    }
    void shutdown() override
    {
        window = nullptr;
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        lookAndFeel = nullptr;
    }

private:
    std::unique_ptr<TeskLookAndFeel> lookAndFeel;
    std::unique_ptr<GalleryWindow> window;
};
juce::JUCEApplicationBase* createGalleryApplication() { return new GalleryApplication(); }
} // namespace

// The shared code is built as a plug-in's, where the framework's application macro defines no
// main(): this one starts the application as that macro would.
int main (int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = &createGalleryApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
