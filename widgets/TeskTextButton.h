// TeskTextButton: the program's text button, whose background and outline are shaped paths.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A text button with the program's look. Its background and outline are paths built on each
    resize from one of thirteen shapes, so that buttons placed edge to edge form one larger
    figure (a disc in quarters, a bowl or dome in halves, a pill with round ends) while the
    edges they share stay straight and unstroked. Clicks count only inside the background
    shape. The look-and-feel sizes its text from textHeightRatio (framework buttons get a fixed
    share of their height).

    A user that changes the shape or a radius calls resized() (or resizes the button) so that
    the paths follow; painting never rebuilds them.

    Threads: message thread only. */
class TeskTextButton : public juce::TextButton
{
public:
    enum ColourIds
    {
        outlineColourId = 0x1008015   ///< the outline, when set on the button itself
    };

    /** The shapes; any other value draws Normal. Quarter shapes are named after the corner
        that is curved, half shapes after their side of the whole figure. */
    enum ButtonShape
    {
        Normal = 0,             ///< a rounded rectangle (corner size cornerRadius)
        QuarterBottomRight,
        QuarterBottomLeft,
        QuarterTopRight,        ///< text centred-left
        QuarterTopLeft,         ///< text centred-right
        HalfBowlRight,
        HalfBowlLeft,
        HalfDomeRight,
        HalfDomeLeft,
        RoundRight,
        RoundLeft,
        Bowl,
        Dome
    };

    explicit TeskTextButton (const juce::String& name = {});
    ~TeskTextButton() override;

    void setButtonShape (int shape) noexcept { buttonShape = shape; }
    int getButtonShape() const noexcept { return buttonShape; }

    /** The corner size of the Normal shape. */
    void setCornerRadius (float radius) noexcept { cornerRadius = radius; }
    float getCornerRadius() const noexcept { return cornerRadius; }

    /** The radius of the circular arcs of the half shapes and the dome; 0 or less: the radius
        that makes two neighbouring halves one figure (the dome's own for Dome). */
    void setArcRadius (float radius) noexcept { arcRadius = radius; }
    float getArcRadius() const noexcept { return arcRadius; }

    /** The share of the button's height that its text may take. */
    void setTextHeightRatio (float ratio) noexcept { textHeightRatio = ratio; }
    float getTextHeightRatio() const noexcept { return textHeightRatio; }

    /** Where the text goes (the quarter shapes curved at the top keep their own sides). */
    void setTextJustification (juce::Justification justification) noexcept { textJustification = justification; }
    juce::Justification getTextJustification() const noexcept { return textJustification; }

    /** The paths of the last resize: the filled (and clickable) area, and the stroked edge. */
    const juce::Path& getBackgroundPath() const noexcept { return backgroundPath; }
    const juce::Path& getOutlinePath() const noexcept { return outlinePath; }

    //==============================================================================
    bool hitTest (int x, int y) override;
    void resized() override;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    void buildPaths();

    int buttonShape = Normal;
    float cornerRadius = 6.0f;
    float arcRadius = 0.0f;
    float textHeightRatio = 0.8f;
    juce::Justification textJustification = juce::Justification::centred;
    juce::Path backgroundPath, outlinePath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TeskTextButton)
};
