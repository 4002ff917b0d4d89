// TeskLookAndFeel's drawing and layout of buttons, toggles, image buttons, tree-view boxes, the
// file browser, bubbles, popup menus, labels, tooltips and call-out boxes. Sliders and tabs
// are drawn elsewhere. Message thread only.
#include "TeskLookAndFeel.h"

#include "TeskDrawableButton.h"
#include "TeskTextButton.h"

namespace
{
using Just = juce::Justification;

/** The rectangle inside a control's one-pixel edge that labels fill and outline. */
juce::Rectangle<float> insideEdge (int w, int h) noexcept
{
    // The jmax keeps the size from going negative: a 100 by 20 label gives (1, 1, 98, 18), and one
    // a single pixel wide gives a width of 0 instead of -1.
    return { 1.0f, 1.0f, (float) juce::jmax (0, w - 2), (float) juce::jmax (0, h - 2) };
}

/** A colour of the file list component, or of the look-and-feel when the list is not one. */
juce::Colour listColour (juce::DirectoryContentsDisplayComponent& list, juce::LookAndFeel& lf, int colourId)
{
    // The list interface does not derive from Component, so the cast asks whether this object is
    // one as well. If it is, a colour set on it wins over its look-and-feel's.
    if (auto* component = dynamic_cast<juce::Component*> (&list))
        return component->findColour (colourId);
    return lf.findColour (colourId);
}
} // namespace

//==============================================================================
// Text buttons and toggles.

void TeskLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                                      bool shouldDrawButtonAsDown)
{
    drawButtonTextWithAlignment (g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown, Just::centred);
}

// The two unnamed flags are ignored, so hovering and pressing leave the text as it is; the toggle
// and enabled states decide its colour. The indents come from the button's size, its joined sides
// and the font, whatever the justification.
void TeskLookAndFeel::drawButtonTextWithAlignment (juce::Graphics& g, juce::TextButton& button, bool, bool,
                                                   juce::Justification justification)
{
    const int w = button.getWidth(), h = button.getHeight();
    const auto font = getTextButtonFont (button, h);
    g.setFont (font);
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    const auto* own = dynamic_cast<const TeskTextButton*> (&button);
    const float ratio = own != nullptr ? own->getTextHeightRatio() : 0.7f;
    // Half of the height the text leaves free, at most 2 pixels: at a ratio of 0.7 a button 6 high
    // gives 0.9, rounded to 1, and one 24 high gives 3.6, limited to 2.
    const int yIndent = juce::jmin (2, juce::roundToInt ((float) h * (1.0f - ratio) * 0.5f));
    const int cornerSize = juce::jmin (w, h) / 2;
    const int fontIndent = juce::roundToInt (font.getHeight() * 0.3f);
    // A side joined to a neighbour has no rounded corner to keep clear of.
    const int leftIndent = juce::jmin (fontIndent, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    // For a 100 by 24 button cornerSize is 12, so a free side allows 2 + 6 = 8 and a joined one 2
    // + 3 = 5. With a font 20 high fontIndent is 6, and the indents become 6 and 5.
    const int rightIndent = juce::jmin (fontIndent, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));

    // Text that is too wide may be squeezed to 70% of its width and broken over two lines; what
    // still does not fit ends in an ellipsis.
    g.drawFittedText (button.getButtonText(), leftIndent, yIndent, w - leftIndent - rightIndent, h - 2 * yIndent,
                      justification, 2, 0.7f);
}

void TeskLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                                        bool shouldDrawButtonAsDown)
{
    // The cap of 15 applies before fontScale is multiplied in, so at a scale of 1.5 the text can
    // be 22.5 high.
    drawToggleButtonWithTextCap (g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown, 15.0f);
}

void TeskLookAndFeel::drawToggleButtonWithTextCap (juce::Graphics& g, juce::ToggleButton& button,
                                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown,
                                                   float maxFontSize)
{
    const int w = button.getWidth(), h = button.getHeight();
    // With a cap of 15 and a scale of 1, a button 16 high gives 12 and one 24 high gives 15
    // instead of 18. The tick box and the start of the text are derived from this size.
    const float fontSize = juce::jmin (0.75f * (float) h, maxFontSize) * fontScale;
    const float tickWidth = 1.1f * fontSize;

    drawTickBox (g, button, 4.0f, ((float) h - tickWidth) * 0.5f, tickWidth, tickWidth, button.getToggleState(),
                 button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (baseFont.withHeight (fontSize));
    // setOpacity alters the colour already set, so it has to follow setColour; the other way
    // round, disabled text would be drawn at full strength.
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    // At font size 15 the tick box is 16.5 wide and spans 4 to 20.5. The text starts at 16 + 10 =
    // 26, and its width of w - 28 leaves 2 pixels free at the right. The final 0 asks JUCE for its
    // default minimum squeeze.
    g.drawFittedText (button.getButtonText(), (int) tickWidth + 10, 0, w - (int) tickWidth - 12, h, Just::centredLeft, 10,
                      0.0f);
}

void TeskLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                                   bool ticked, bool isEnabled, bool, bool)
{
    // A square of side w, centred in the height.
    g.setColour (component.findColour (juce::TextEditor::focusedOutlineColourId));
    // The outline is drawn before the ticked test, so an empty box still shows. The enabled state
    // does not change it, only the tick.
    g.drawRect (juce::Rectangle<float> (x, y + (h - w) * 0.5f, w, w), 1.0f);

    if (! ticked)
        return;

    // The tick in a 9 by 9 design box.
    juce::Path tick;
    tick.startNewSubPath (1.5f, 3.0f);
    tick.lineTo (3.0f, 6.0f);
    tick.lineTo (6.0f, 0.0f);
    g.setColour (isEnabled ? component.findColour (juce::ToggleButton::tickColourId) : juce::Colours::grey);
    // The points are transformed before they are stroked, so the line stays 2.5 thick at any size.
    // For an 18 by 18 box the scale is 2, and the corner at (3, 6) lands at (6, 12), then at (8,
    // 13) from the box's origin.
    g.strokePath (tick, juce::PathStrokeType (2.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt),
                  juce::AffineTransform::scale (w / 9.0f, h / 9.0f).translated (x + 2.0f, y + 1.0f));
}

//==============================================================================
// Image buttons.

void TeskLookAndFeel::drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button,
                                          bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const int w = button.getWidth(), h = button.getHeight();
    const bool on = button.getToggleState();
    const juce::Rectangle<float> area (0.0f, 0.0f, (float) w, (float) h);

    g.setColour (button.findColour (on ? juce::DrawableButton::backgroundOnColourId : juce::DrawableButton::backgroundColourId));
    g.fillRoundedRectangle (area, 6.0f);

    // This is painted over the normal background, not instead of it, so a translucent overlay
    // tints it. When both flags are set the down colour wins.
    if (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown)
    {
        // The look-and-feel's own overlays: a colour set on the button does not reach them.
        g.setColour (findColour (shouldDrawButtonAsDown ? TeskDrawableButton::downColourId : TeskDrawableButton::overColourId));
        g.fillRoundedRectangle (area, 6.0f);
    }

    const auto* own = dynamic_cast<const TeskDrawableButton*> (&button);
    const float imageRatio = own != nullptr ? own->getForegroundImageRatio() : 0.75f;
    // The int lets one switch serve both enums. A plain JUCE button's style is compared by number
    // with TeskDrawableButton's values, so renumbering those changes which plain buttons get a
    // label.
    const int style = own != nullptr ? (int) own->getTeskStyle() : (int) button.getStyle();

    int textH = 0, textW = 0;
    switch (style)
    {
        case TeskDrawableButton::ImageAboveTextLabel:
        case TeskDrawableButton::ImageBelowTextLabel:
            // A fifth of the height, at most 14: a button 40 high gets a label of 8, one 100 high
            // gets 14 instead of 20.
            textH = juce::jmin (juce::roundToInt ((float) h * 0.2f), 14);
            break;
        case TeskDrawableButton::ImageLeftOfTextLabel:
        case TeskDrawableButton::ImageRightOfTextLabel:
            textH = juce::jmin (juce::roundToInt ((float) h * 0.8f), 14);
            // The label gets the width the image leaves, but at least 20: at a ratio of 0.75 a
            // button 120 wide gives 30, and one 60 wide gives 20 instead of 15.
            textW = juce::jmax (20, juce::roundToInt ((float) w * (1.0f - imageRatio)));
            break;
        // The remaining styles have no label; their background and overlay are already painted at
        // this point.
        default:
            return;
    }
    // A very low button rounds to no text height at all (2 high gives 0.4, so 0), and no font of
    // zero height must be made from that.
    if (textH <= 0)
        return;

    g.setFont (baseFont.withHeight ((float) textH * fontScale));
    g.setColour (button.findColour (on ? juce::DrawableButton::textColourOnId : juce::DrawableButton::textColourId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.4f));

    const auto& text = button.getButtonText();
    switch (style)
    {
        case TeskDrawableButton::ImageAboveTextLabel:
            g.drawFittedText (text, 2, h - textH - 1, w - 4, textH, Just::centred, 1, 0.0f);
            break;
        case TeskDrawableButton::ImageBelowTextLabel:
            g.drawFittedText (text, 2, 1, w - 4, textH, Just::centred, 1, 0.0f);
            break;
        case TeskDrawableButton::ImageLeftOfTextLabel:
            // Beside the image the text may use the full height for two lines; textH sets just the
            // font here. With w = 120 and textW = 30 it spans 86 to 116.
            g.drawFittedText (text, w - textW - 4, 1, textW, h - 2, Just::centred, 2, 0.6f);
            break;
        // This is ImageRightOfTextLabel: the styles without a label have returned from the first
        // switch.
        default:
            g.drawFittedText (text, 2, 1, textW, h - 2, Just::centred, 2, 0.6f);
            break;
    }
}

//==============================================================================
// Tree views and the file browser.

void TeskLookAndFeel::drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area, juce::Colour,
                                                bool isOpen, bool isMouseOver)
{
    juce::Path triangle;
    if (isOpen)
        triangle.addTriangle (0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 1.0f);   // pointing down
    else
        triangle.addTriangle (0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 1.0f);   // pointing right

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (isMouseOver ? 0x80 : 0x4c)));
    // A 16 by 16 area leaves a target of 12 by 8. The transform keeps the triangle's proportions,
    // so it becomes 8 by 8, centred in that target.
    const auto target = area.reduced (2.0f, area.getHeight() / 4.0f);
    g.fillPath (triangle, triangle.getTransformToScaleToFit (target, true));
}

void TeskLookAndFeel::drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File&,
                                          const juce::String& filename, juce::Image* icon,
                                          const juce::String& fileSizeDescription,
                                          const juce::String& fileTimeDescription, bool isDirectory,
                                          bool isItemSelected, int, juce::DirectoryContentsDisplayComponent& list)
{
    if (isItemSelected)
        g.fillAll (listColour (list, *this, juce::DirectoryContentsDisplayComponent::highlightColourId));

    // Images are drawn with the opacity of the current colour, so an opaque one is set before the
    // icon.
    g.setColour (juce::Colours::black);
    int x = 4;

    // Only folders get an icon: the one given, else the look-and-feel's folder.
    if (isDirectory)
    {
        const auto placement = juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize;
        if (icon != nullptr && icon->isValid())
            g.drawImageWithin (*icon, 2, 2, 28, height - 4, placement, false);
        else if (auto* folder = getDefaultFolderImage())
            folder->drawWithin (g, juce::Rectangle<float> (2.0f, 2.0f, 28.0f, (float) height - 4.0f), placement, 1.0f);
        // The text moves right even when neither icon was found, so the names of all folders line
        // up; files start at 4.
        x = 32;
    }

    g.setColour (listColour (list, *this, juce::DirectoryContentsDisplayComponent::textColourId));
    g.setFont (baseFont.withHeight ((float) height * 0.5f));

    // Folders show just their name, and so do files in a list too narrow for three columns.
    if (! isDirectory && width >= 451)
    {
        // At a width of 500 the name runs from 4 to 350, the size from 350 to 392 and the time
        // from 400 to 492; the 8 pixels taken off keep the right-aligned columns apart.
        const int sizeX = juce::roundToInt ((float) width * 0.7f);
        const int dateX = juce::roundToInt ((float) width * 0.8f);
        g.drawFittedText (filename, x, 0, sizeX - x, height, Just::centredLeft, 1);
        g.setColour (juce::Colours::darkgrey);
        g.drawFittedText (fileSizeDescription, sizeX, 0, dateX - sizeX - 8, height, Just::centredRight, 1);
        g.drawFittedText (fileTimeDescription, dateX, 0, width - dateX - 8, height, Just::centredRight, 1);
    }
    else
    {
        g.drawFittedText (filename, x, 0, width - x, height, Just::centredLeft, 1);
    }
}

// The button is created with new and handed over: the caller owns it and has to delete it.
juce::Button* TeskLookAndFeel::createFileBrowserGoUpButton()
{
    auto* button = new juce::DrawableButton ("up", juce::DrawableButton::ImageOnButtonBackground);

    juce::Path arrow;
    // The line runs from y = 100 to y = 0, so the arrow points up. Its shaft is 40 thick and its
    // head 100 wide and 50 long.
    arrow.addArrow ({ 50.0f, 100.0f, 50.0f, 0.0f }, 40.0f, 100.0f, 50.0f);
    juce::DrawablePath image;
    image.setFill (juce::Colours::white.withAlpha ((juce::uint8) 0x66));
    image.setPath (arrow);
    // setImages makes its own copy of the drawable, so the local one may go out of scope.
    button->setImages (&image);
    return button;
}

void TeskLookAndFeel::layoutFileBrowserComponent (juce::FileBrowserComponent& browser,
                                                  juce::DirectoryContentsDisplayComponent* list,
                                                  juce::FilePreviewComponent* preview, juce::ComboBox* currentPathBox,
                                                  juce::TextEditor* filenameBox, juce::Button* goUpButton)
{
    const int x = 8, bh = browser.getHeight();
    int w = browser.getWidth() - 2 * x;

    if (preview != nullptr)
    {
        // The preview takes its third first, because the other parts are laid out in what is left
        // of w. A browser 616 wide has w = 600: the preview spans 408 to 608 and w becomes 396.
        const int pw = w / 3;
        preview->setBounds (x + w - pw, 0, pw, bh);
        w -= pw + 4;
    }

    // With w = 396 the path box ends at 348 and the button starts at 354, a gap of 6.
    if (currentPathBox != nullptr)
        currentPathBox->setBounds (x, 4, w - 56, 22);
    if (goUpButton != nullptr)
        goUpButton->setBounds (x + w - 50, 4, 50, 22);

    // The top row ends at 26, and 4 more pixels separate it from the list. In a browser 400 high
    // the list spans 30 to 370 and the filename box 374 to 396. Without a list that is a
    // component, y stays 30 and the box moves up.
    int y = 30;
    if (auto* listComponent = dynamic_cast<juce::Component*> (list))
    {
        listComponent->setBounds (x, y, w, bh - 60);
        y = listComponent->getBottom() + 4;
    }

    if (filenameBox != nullptr)
        filenameBox->setBounds (x + 50, y, w - 50, 22);
}

//==============================================================================
// Bubbles, popup menus and combo boxes.

void TeskLookAndFeel::drawBubble (juce::Graphics& g, juce::BubbleComponent& bubble, const juce::Point<float>& tip,
                                  const juce::Rectangle<float>& body)
{
    juce::Path path;
    // The second rectangle is the area the bubble may use; joining the tip to the body lets the
    // arrow reach it. The half pixel keeps the outline inside the body. The arrow's base shrinks
    // with small bodies: 200 by 30 gives 6 instead of 10.
    path.addBubble (body.reduced (0.5f), body.getUnion ({ tip.x, tip.y, 1.0f, 1.0f }), tip, 5.0f,
                    juce::jmin (10.0f, body.getWidth() * 0.2f, body.getHeight() * 0.2f));

    g.setColour (bubble.findColour (juce::BubbleComponent::backgroundColourId));
    g.fillPath (path);
    g.setColour (bubble.findColour (juce::BubbleComponent::outlineColourId));
    g.strokePath (path, juce::PathStrokeType (1.0f));
}

void TeskLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
}

// The selected id serves only to scroll that item into view, and it is 0 when nothing is selected.
// The menu is at least as wide as the box and its rows are as high as the label.
juce::PopupMenu::Options TeskLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // No initially selected item: the menu opens with nothing highlighted.
    return juce::PopupMenu::Options()
        .withTargetComponent (&box)
        .withItemThatMustBeVisible (box.getSelectedId())
        .withMinimumWidth (box.getWidth())
        .withMaximumNumColumns (1)
        .withStandardItemHeight (label.getHeight());
}

//==============================================================================
// Labels, tooltips and call-out boxes.

void TeskLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const int w = label.getWidth(), h = label.getHeight();
    const auto background = label.findColour (juce::Label::backgroundColourId);
    g.setColour (background);
    if (! background.isTransparent())
    {
        if (labelCornerRadius > 0.0f)
            g.fillRoundedRectangle (insideEdge (w, h), labelCornerRadius);
        else
            g.fillAll();
    }

    juce::Colour outline;
    // While the label is edited its text editor shows the text, so drawing it here too would put
    // two copies on top of each other.
    if (! label.isBeingEdited())
    {
        const float alpha = label.isEnabled() ? 1.0f : 0.5f;
        const auto font = getLabelFont (label);
        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (font);
        const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        // As many lines as fit the height are allowed: an area 40 high with a font 15 high gives
        // 2. The jmax still allows one line in an area lower than the font.
        g.drawFittedText (label.getText(), textArea, label.getJustificationType(),
                          juce::jmax (1, (int) ((float) textArea.getHeight() / font.getHeight())),
                          label.getMinimumHorizontalScale());
        outline = label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha);
    }
    else
    {
        // A disabled label being edited draws its edge in its own background.
        outline = label.isEnabled() ? label.findColour (juce::Label::outlineColourId) : background;
    }

    if (outline.isTransparent())
        return;
    g.setColour (outline);
    // A rounded outline is centred on its rectangle's edge, so it needs the inset to avoid being
    // cut off; drawRect draws within its rectangle and can take the full bounds.
    if (labelCornerRadius > 0.0f)
        g.drawRoundedRectangle (insideEdge (w, h), labelCornerRadius, 1.0f);
    else
        g.drawRect (label.getLocalBounds().toFloat(), 1.0f);
}

void TeskLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Rectangle<float> bounds (0.0f, 0.0f, (float) width, (float) height);
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds, 5.0f);
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 5.0f, 1.0f);

    // A fixed size: tooltips are not scaled with the interface's fonts.
    juce::AttributedString string;
    string.setJustification (Just::centred);
    string.append (text, juce::Font (13.0f, juce::Font::bold), findColour (juce::TooltipWindow::textColourId));
    juce::TextLayout layout;
    // Lines wrap at 400 pixels whatever the width passed in, so the code that sizes the window has
    // to use the same font and limit for the text to fit.
    layout.createLayoutWithBalancedLineLengths (string, 400.0f);
    layout.draw (g, bounds);
}

void TeskLookAndFeel::drawCallOutBoxBackground (juce::CallOutBox& box, juce::Graphics& g, const juce::Path& path,
                                                juce::Image& cachedImage)
{
    // The shadow is the slow part: drawn once into the caller's image, which the caller keeps.
    if (cachedImage.isNull())
    {
        // The jmax is needed because an image must be at least 1 by 1. The image starts
        // transparent, and it is not redrawn while it is valid, so the caller has to reset it when
        // the box's size or path changes.
        cachedImage = juce::Image (juce::Image::ARGB, juce::jmax (1, box.getWidth()), juce::jmax (1, box.getHeight()), true);
        juce::Graphics shadow (cachedImage);
        juce::DropShadow (juce::Colour (0xb2000000), 8, { 0, 2 }).drawForPath (shadow, path);
    }

    // The image takes the opacity of the current colour, so an opaque one keeps the shadow at its
    // own strength.
    g.setColour (juce::Colours::black);
    g.drawImageAt (cachedImage, 0, 0);

    auto& scheme = getCurrentColourScheme();
    g.setColour (scheme.getUIColour (ColourScheme::widgetBackground));
    // The body goes on after the shadow and covers the part of it that lies inside the path.
    g.fillPath (path);
    g.setColour (scheme.getUIColour (ColourScheme::outline).withAlpha ((juce::uint8) 0xcc));
    g.strokePath (path, juce::PathStrokeType (1.0f));
}
