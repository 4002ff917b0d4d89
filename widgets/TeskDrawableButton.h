// TeskDrawableButton: the program's image button, with a background drawable and image
// placements of its own, and three more image-and-text styles than the framework's.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** An image button with the program's look. It keeps its own style: the framework's six
    drawable-button styles under their values, and three more that put the image below, left of
    or right of the text. The framework is given a style that paints through the look-and-feel's
    drawDrawableButton (TeskLookAndFeel reads the style here). A style set later through the
    framework's own setter on a base reference is honoured, unless it is the one already given
    to the framework. An optional background drawable is drawn over the whole
    button before anything else, and getImageBounds places the image by the style.

    Threads: message thread only. Owns its background drawable; the framework button holds
    copies of its images. */
class TeskDrawableButton : public juce::DrawableButton
{
public:
    /** The look-and-feel's overlays while the mouse is over the button and while it is held
        down; read from the look-and-feel only. */
    enum TeskColourIds
    {
        overColourId = 0x1004015,
        downColourId = 0x1004016
    };

    /** The styles: 0 to 5 are the framework's ButtonStyle values. */
    enum Style
    {
        ImageFitted = juce::DrawableButton::ImageFitted,
        ImageRaw = juce::DrawableButton::ImageRaw,
        ImageAboveTextLabel = juce::DrawableButton::ImageAboveTextLabel,
        ImageOnButtonBackground = juce::DrawableButton::ImageOnButtonBackground,
        ImageOnButtonBackgroundOriginalSize = juce::DrawableButton::ImageOnButtonBackgroundOriginalSize,
        ImageStretched = juce::DrawableButton::ImageStretched,
        ImageBelowTextLabel = 6,
        ImageLeftOfTextLabel = 7,
        ImageRightOfTextLabel = 8
    };

    TeskDrawableButton (const juce::String& name, Style style);
    TeskDrawableButton (const juce::String& name, juce::DrawableButton::ButtonStyle style);
    ~TeskDrawableButton() override;

    /** The style in force (one set through the framework's setter since wins). */
    Style getTeskStyle() const noexcept;
    void setButtonStyle (Style newStyle);
    void setButtonStyle (juce::DrawableButton::ButtonStyle newStyle);

    /** The share of the button that the image keeps in the background and side-text styles
        (0.75 after construction). The image is placed again at once. */
    void setForegroundImageRatio (float ratio);
    float getForegroundImageRatio() const noexcept { return foregroundImageRatio; }

    /** A drawable drawn within the whole button, under everything else; null for none. */
    void setBackgroundImage (std::unique_ptr<juce::Drawable> image);
    const juce::Drawable* getBackgroundImage() const noexcept { return backgroundImage.get(); }

    /** How the background drawable fills the button (stretched to fit after construction). */
    void setBackgroundImagePlacement (juce::RectanglePlacement placement);
    juce::RectanglePlacement getBackgroundImagePlacement() const noexcept { return backgroundImagePlacement; }

    /** The framework style this button gives the framework for one of its styles. */
    static juce::DrawableButton::ButtonStyle frameworkStyleFor (Style style) noexcept;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    juce::Rectangle<float> getImageBounds() const override;

private:
    Style style;
    std::unique_ptr<juce::Drawable> backgroundImage;
    juce::RectanglePlacement backgroundImagePlacement { juce::RectanglePlacement::stretchToFit };
    float foregroundImageRatio = 0.75f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TeskDrawableButton)
};
