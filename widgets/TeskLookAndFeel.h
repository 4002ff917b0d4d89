// TeskLookAndFeel: the program's look-and-feel: colours, fonts, the typeface for each language,
// and the drawing of level meters.
#pragma once

#include "LevelMeter.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The one look-and-feel of the program. Every window, panel and popup draws its controls
    through an instance (views hold their own; the application's is the process default).

    The framework resolves the typeface of every font through the default look-and-feel and caches
    the answer, so the typeface rules below take effect through whichever instance is the default,
    and a font keeps the typeface it first got for the life of the process.

    Typefaces: a font naming a typeface of its own gets the framework's answer. The default
    sans-serif font gets, by language (the code set with setLanguageCode, else the system's):
    the embedded universal font when universalFont is on; a system Japanese, Korean or Chinese
    family for ja, ko and zh (the embedded universal font when that family is not installed, so
    those scripts never show as boxes); the embedded DejaVu Sans otherwise. Except for the
    universal font, which has every script the interface shows, that face comes as a
    FallbackTypeface: the characters it lacks are drawn with the installed IPAGothic,
    NanumGothic and AR PL SungtiL GB (in that order, the font's own family left out), then the
    universal font. One such typeface per face and style, kept for the process.

    Constructing one reads the process's default look-and-feel, which opens the X display: never
    build one on a headless path or in a static.

    Threads: message thread only. fontScale is written once by the main window, on the message
    thread, before its look-and-feels draw anything. */
class TeskLookAndFeel : public juce::LookAndFeel_V4,
                        public foleys::LevelMeter::LookAndFeelMethods
{
public:
    /** Scales the look-and-feel's fonts (and views read it for their own): 1.0, or 1.25 with
        the universal font. One value for the process. */
    static float fontScale;

    explicit TeskLookAndFeel (bool useUniversalFont);
    ~TeskLookAndFeel() override;

    /** The language that decides the typeface (empty: the system's) and the universal-font
        choice. Typefaces the framework has already resolved are not affected. */
    void setLanguageCode (const juce::String& code, bool useUniversalFont);
    const juce::String& getLanguageCode() const noexcept { return languageCode; }
    bool usesUniversalFont() const noexcept { return universalFont; }

    /** The typefaces made from the embedded font files, built once per process (these are the
        faces themselves, without fallbacks). */
    static juce::Typeface::Ptr getUniversalTypeface();
    static juce::Typeface::Ptr getDejaVuTypeface();
    /** The system family that stands for a language starting with ja, ko or zh; empty for others. */
    static juce::String systemFamilyForLanguage (const juce::String& language);

    //==============================================================================
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getMenuBarFont (juce::MenuBarComponent&, int itemIndex, const juce::String& itemText) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getLabelFont (juce::Label&) override;
    juce::Font getSliderPopupFont (juce::Slider&) override;

    // Buttons, toggles, labels, file browser, bubbles, menus, tooltips, call-outs.
    /** A text button's text, centred (through drawButtonTextWithAlignment's slot). */
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    /** A text button's text placed by the justification: the button's font and text colour,
        at most two lines squeezed to 0.7 at most, inset at the top and bottom by the button's
        text-height share and at the sides by the font and the button's size (less on a side
        connected to a neighbour). TeskTextButton draws its text through this. */
    virtual void drawButtonTextWithAlignment (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                                              bool shouldDrawButtonAsDown, juce::Justification);
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool isEnabled, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    /** An image button's background, overlay and text (the text by its style, TeskDrawableButton's
        own style for one of those). */
    void drawDrawableButton (juce::Graphics&, juce::DrawableButton&, bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown) override;
    void drawTreeviewPlusMinusBox (juce::Graphics&, const juce::Rectangle<float>& area, juce::Colour backgroundColour,
                                   bool isOpen, bool isMouseOver) override;
    void drawFileBrowserRow (juce::Graphics&, int width, int height, const juce::File&, const juce::String& filename,
                             juce::Image* icon, const juce::String& fileSizeDescription,
                             const juce::String& fileTimeDescription, bool isDirectory, bool isItemSelected,
                             int itemIndex, juce::DirectoryContentsDisplayComponent&) override;
    juce::Button* createFileBrowserGoUpButton() override;
    void layoutFileBrowserComponent (juce::FileBrowserComponent&, juce::DirectoryContentsDisplayComponent*,
                                     juce::FilePreviewComponent*, juce::ComboBox* currentPathBox,
                                     juce::TextEditor* filenameBox, juce::Button* goUpButton) override;
    void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                     const juce::Rectangle<float>& body) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
    /** The box's path: its drop shadow (drawn into the caller's cached image only while that is
        empty), filled and outlined in the scheme's widget background and outline. */
    void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image& cachedImage) override;

    //==============================================================================
    // Sliders and tabs.

    /** Where a tab's extra component goes beside its text: the framework's two places and two
        more of ours. */
    enum TabExtraComponentPlacement
    {
        extraComponentBeforeText = 0,
        extraComponentAfterText = 1,
        extraComponentAboveText = 2,
        extraComponentBelowText = 3
    };

    /** Places a tab's extra component by one of the values above (any other leaves it unplaced).
        Kept in the tab's properties beside the framework's own placement, which holds only the
        first two; the tab is laid out again. Set it before giving the tab its component: each
        layout sets the component to its strip, and a strip is as wide (or high) as the
        component, so a component placed beside the text first comes out as high as the tab. */
    static void setTabExtraComponentPlacement (juce::TabBarButton&, int placement);
    /** The placement set above, else the framework's. */
    static int getTabExtraComponentPlacement (const juce::TabBarButton&);

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;
    juce::Button* createSliderButton (juce::Slider&, bool isIncrement) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    int getSliderPopupPlacement (juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    int getTabButtonSpaceAroundImage() override;
    int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;
    juce::Rectangle<int> getTabButtonExtraComponentBounds (const juce::TabBarButton&, juce::Rectangle<int>& textArea,
                                                           juce::Component& extraComponent) override;
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    void drawTabButtonText (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    void drawTabbedButtonBarBackground (juce::TabbedButtonBar&, juce::Graphics&) override;
    void drawTabAreaBehindFrontButton (juce::TabbedButtonBar&, juce::Graphics&, int w, int h) override;

    //==============================================================================
    // The level meter's drawing (foleys::LevelMeter::LookAndFeelMethods).
    using MeterFlags = foleys::LevelMeter::MeterFlags;

    void setupDefaultMeterColours() override;
    void updateMeterGradients() override;
    juce::Rectangle<float> getMeterInnerBounds (juce::Rectangle<float> bounds, MeterFlags meterType) const override;
    juce::Rectangle<float> getMeterBounds (juce::Rectangle<float> bounds, MeterFlags meterType, int numChannels,
                                           int channel) const override;
    juce::Rectangle<float> getMeterBarBounds (juce::Rectangle<float> bounds, MeterFlags meterType) const override;
    juce::Rectangle<float> getMeterTickmarksBounds (juce::Rectangle<float> bounds, MeterFlags meterType) const override;
    juce::Rectangle<float> getMeterClipIndicatorBounds (juce::Rectangle<float> bounds, MeterFlags meterType) const override;
    void drawBackground (juce::Graphics&, MeterFlags meterType, juce::Rectangle<float> bounds) override;
    void drawMeterBars (juce::Graphics&, MeterFlags meterType, juce::Rectangle<float> bounds,
                        const foleys::LevelMeterSource* source, int fixedNumChannels = -1, int selectedChannel = -1) override;
    void drawMeterBarsBackground (juce::Graphics&, MeterFlags meterType, juce::Rectangle<float> bounds,
                                  int numChannels, int fixedNumChannels = -1) override;
    void drawMeterChannel (juce::Graphics&, MeterFlags meterType, juce::Rectangle<float> bounds,
                           const foleys::LevelMeterSource* source, int channel) override;
    void drawMeterChannelBackground (juce::Graphics&, MeterFlags meterType, juce::Rectangle<float> bounds) override;
    void drawMeterBar (juce::Graphics&, MeterFlags meterType, juce::Rectangle<float> bounds, float rms, float peak) override;
    void drawMeterReduction (juce::Graphics&, MeterFlags meterType, juce::Rectangle<float> bounds, float reduction) override;
    void drawMeterBarBackground (juce::Graphics&, MeterFlags meterType, juce::Rectangle<float> bounds) override;
    void drawTickMarks (juce::Graphics&, MeterFlags meterType, juce::Rectangle<float> bounds) override;
    void drawClipIndicator (juce::Graphics&, MeterFlags meterType, juce::Rectangle<float> bounds, bool hasClipped) override;
    void drawClipIndicatorBackground (juce::Graphics&, MeterFlags meterType, juce::Rectangle<float> bounds) override;
    juce::Rectangle<float> getMeterMaxNumberBounds (juce::Rectangle<float> bounds, MeterFlags meterType) const override;
    void drawMaxNumber (juce::Graphics&, MeterFlags meterType, juce::Rectangle<float> bounds, float maxGain) override;
    void drawMaxNumberBackground (juce::Graphics&, MeterFlags meterType, juce::Rectangle<float> bounds) override;
    int hitTestClipIndicator (juce::Point<int> position, MeterFlags meterType, juce::Rectangle<float> bounds,
                              const foleys::LevelMeterSource* source) const override;
    int hitTestMaxNumber (juce::Point<int> position, MeterFlags meterType, juce::Rectangle<float> bounds,
                          const foleys::LevelMeterSource* source) const override;

    /** The colour id of the peak line for a peak at this level (dB), or 0 when none is drawn. */
    static int peakColourId (float peakDb) noexcept;

protected:
    /** A toggle's tick box and text, the text at min(0.75 x height, maxFontSize) x fontScale and
        the box 1.1 times that. */
    void drawToggleButtonWithTextCap (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                                      bool shouldDrawButtonAsDown, float maxFontSize);
    /** The framework's slider text box with a decimal keyboard, the base font at this height
        (not scaled), this text justification and a horizontal squeeze down to half at most. */
    juce::Label* createSliderTextBoxWith (juce::Slider&, float fontHeight, int justification);

    int textJustification = juce::Justification::centred;   // a slider text box's place along its side
    juce::Font baseFont;                                      // copied, with their own height, by the text users
    float labelCornerRadius = 4.0f;
    juce::String languageCode;                                // empty: the system's language
    bool universalFont = false;
    juce::ColourGradient horizontalMeterGradient, verticalMeterGradient;   // empty until a bar is drawn

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TeskLookAndFeel)
};
