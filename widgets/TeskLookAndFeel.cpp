#include "TeskLookAndFeel.h"

#include "FallbackTypeface.h"
#include "SystemLanguage.h"
#include "TeskDrawableButton.h"
#include "TeskTextButton.h"

#include <BinaryData.h>

#include <functional>
#include <map>
#include <vector>

float TeskLookAndFeel::fontScale = 1.0f;

namespace
{
/** The typefaces made from the embedded font files, which system families are installed, and
    the typeface handed out for each font (its face with the others behind it for the characters
    it lacks). Made on first use and kept for the life of the process: the framework's typeface
    cache holds only a few entries, the universal font is a 16 MB copy each time it is made, and
    a font's fallback typeface keeps what it has learnt of its faces. Deleted with the
    framework's other singletons at shutdown. Message thread only. */
class EmbeddedTypefaces : public juce::DeletedAtShutdown
{
public:
    ~EmbeddedTypefaces() override { clearSingletonInstance(); }

    juce::Typeface::Ptr universal()
    {
        if (universalFace == nullptr)
            universalFace = juce::Typeface::createSystemTypefaceFor (BinaryData::GoNotoKurrentRegular_ttf,
                                                                     (size_t) BinaryData::GoNotoKurrentRegular_ttfSize);
        return universalFace;
    }

    juce::Typeface::Ptr dejaVu()
    {
        if (dejaVuFace == nullptr)
            dejaVuFace = juce::Typeface::createSystemTypefaceFor (BinaryData::DejaVuSans_ttf,
                                                                  (size_t) BinaryData::DejaVuSans_ttfSize);
        return dejaVuFace;
    }

    bool isInstalled (const juce::String& family)
    {
        // Asked only for the Japanese, Korean and Chinese families (for a face behind another,
        // once a text needs one), so a Latin interface with Latin text never scans the
        // system's fonts for this.
        if (! familiesRead)
        {
            installedFamilies = juce::Font::findAllTypefaceNames();
            familiesRead = true;
        }
        return installedFamilies.contains (family);
    }

    /** The typeface for a font: `makePrimary`'s face, made once per key (the face's family and
        the font's style), with the system's Japanese, Korean and Chinese faces in the font's
        style (those installed, other than the primary's family) and then the universal face
        behind it. */
    juce::Typeface::Ptr withFallbacks (const juce::String& family, const juce::String& style,
                                       const std::function<juce::Typeface::Ptr()>& makePrimary)
    {
        const auto key = family + "\n" + style;
        if (auto known = fallbackFaces.find (key); known != fallbackFaces.end())
            return known->second;

        std::vector<FallbackTypeface::FaceSource> fallbacks;
        for (const auto* language : { "ja", "ko", "zh" })
        {
            const auto system = TeskLookAndFeel::systemFamilyForLanguage (language);
            if (system != family)
                fallbacks.push_back ([system, style]() -> juce::Typeface::Ptr {
                    if (! EmbeddedTypefaces::getInstance()->isInstalled (system))
                        return nullptr;
                    // The framework takes the family's regular face when it has no such style.
                    return juce::Typeface::createSystemTypefaceFor (juce::Font (system, style, 16.0f));
                });
        }
        fallbacks.push_back ([] { return EmbeddedTypefaces::getInstance()->universal(); });

        juce::Typeface::Ptr face = new FallbackTypeface (makePrimary(), std::move (fallbacks));
        fallbackFaces[key] = face;
        return face;
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (EmbeddedTypefaces)

private:
    juce::Typeface::Ptr universalFace, dejaVuFace;
    juce::StringArray installedFamilies;
    bool familiesRead = false;
    std::map<juce::String, juce::Typeface::Ptr> fallbackFaces;
};

JUCE_IMPLEMENT_SINGLETON (EmbeddedTypefaces)
} // namespace

//==============================================================================
TeskLookAndFeel::TeskLookAndFeel (bool useUniversalFont)
    : universalFont (useUniversalFont)
{
    // Framework message boxes as the platform's own dialogs where the framework has them (on
    // Linux it draws its own alert windows whatever this says).
    setUsingNativeAlertWindows (true);

    // The dark scheme initialises the framework's colour ids; three of its entries then change
    // for the drawing code that reads the scheme itself, without reaching the ids.
    setColourScheme (getDarkColourScheme());
    auto& scheme = getCurrentColourScheme();
    scheme.setUIColour (ColourScheme::windowBackground, juce::Colour (0xff000000));
    scheme.setUIColour (ColourScheme::widgetBackground, juce::Colour (0xff1a1a1a));
    scheme.setUIColour (ColourScheme::outline, juce::Colour (0x804c4c4c));

    struct IdColour { int id; juce::uint32 argb; };
    static constexpr IdColour colourTable[] = {
        { juce::Label::textColourId, 0xffcccccc },
        { juce::Label::textWhenEditingColourId, 0xffe9e9e9 },
        { juce::ResizableWindow::backgroundColourId, 0xff111111 },
        { juce::TextButton::buttonColourId, 0xb2262626 },
        { juce::TextButton::buttonOnColourId, 0xcc806699 },
        { juce::TextButton::textColourOnId, 0xddcccccc },
        { juce::TextButton::textColourOffId, 0xdde9e9e9 },
        { juce::ToggleButton::textColourId, 0xddcccccc },
        { TeskTextButton::outlineColourId, 0x804c4c4c },
        { juce::ScrollBar::thumbColourId, 0x99666666 },
        { juce::ComboBox::backgroundColourId, 0xb2262626 },
        { juce::ComboBox::textColourId, 0xffe9e9e9 },
        { juce::ComboBox::outlineColourId, 0x804c4c4c },
        { juce::TextEditor::backgroundColourId, 0xff050505 },
        { juce::TextEditor::textColourId, 0xffe9e9e9 },
        { juce::TextEditor::highlightColourId, 0xff5959f9 },
        { juce::TextEditor::outlineColourId, 0x804c4c4c },
        { juce::TextEditor::focusedOutlineColourId, 0xb2808080 },
        { juce::Slider::backgroundColourId, 0xff333333 },
        { juce::Slider::rotarySliderOutlineColourId, 0xff333333 },
        { juce::Slider::textBoxTextColourId, 0xddcccccc },
        { juce::Slider::textBoxBackgroundColourId, 0xff0d0d0d },
        { juce::Slider::textBoxHighlightColourId, 0xaa555555 },
        { juce::Slider::textBoxOutlineColourId, 0x804c4c4c },
        { juce::Slider::trackColourId, 0xcc1a6699 },
        { juce::Slider::thumbColourId, 0xe6806699 },
        { juce::Slider::rotarySliderFillColourId, 0xe6806699 },
        { juce::TabbedButtonBar::tabOutlineColourId, 0x804c4c4c },
        { juce::ListBox::backgroundColourId, 0xb2262626 },
        { juce::ListBox::outlineColourId, 0x804c4c4c },
        { juce::BubbleComponent::backgroundColourId, 0xff404040 },
        { juce::BubbleComponent::outlineColourId, 0x80666666 },
        { juce::TooltipWindow::textColourId, 0xee222222 },
        { juce::TooltipWindow::backgroundColourId, 0xeeffff99 },
        { juce::PopupMenu::backgroundColourId, 0xff333333 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xff595966 },
        { juce::SidePanel::backgroundColour, 0xff2b2b2b },
        { TeskDrawableButton::overColourId, 0x14cccccc },
        { TeskDrawableButton::downColourId, 0x4ccccccc },
        { juce::DrawableButton::textColourId, 0xffb9b9b9 },
        { juce::DrawableButton::textColourOnId, 0xffe9e9e9 },
        { juce::DrawableButton::backgroundOnColourId, 0xcc806699 },
        { juce::ToggleButton::tickColourId, 0xff66ccff },
        { juce::DirectoryContentsDisplayComponent::highlightColourId, 0xe61a6699 },
        { juce::DirectoryContentsDisplayComponent::textColourId, 0xffe9e9e9 },
    };
    for (const auto& entry : colourTable)
        setColour (entry.id, juce::Colour (entry.argb));

    baseFont = juce::Font (16.0f * fontScale);

    setupDefaultMeterColours();

    // A new instance speaks the language of the process's default look-and-feel, when that is
    // one of ours; the universal-font choice stays this instance's own.
    if (auto* current = dynamic_cast<TeskLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
        languageCode = current->languageCode;
}

TeskLookAndFeel::~TeskLookAndFeel() = default;

void TeskLookAndFeel::setLanguageCode (const juce::String& code, bool useUniversalFont)
{
    languageCode = code;
    universalFont = useUniversalFont;
}

juce::Typeface::Ptr TeskLookAndFeel::getUniversalTypeface()
{
    return EmbeddedTypefaces::getInstance()->universal();
}

juce::Typeface::Ptr TeskLookAndFeel::getDejaVuTypeface()
{
    return EmbeddedTypefaces::getInstance()->dejaVu();
}

juce::String TeskLookAndFeel::systemFamilyForLanguage (const juce::String& language)
{
    // The Linux faces of Debian's font packages for the three scripts DejaVu Sans lacks
    // (fonts-ipafont-gothic, fonts-nanum, fonts-arphic-gbsn00lp); every Chinese variant uses
    // the simplified face.
    const auto lang = language.toLowerCase();
    if (lang.startsWith ("ja"))
        return "IPAGothic";
    if (lang.startsWith ("ko"))
        return "NanumGothic";
    if (lang.startsWith ("zh"))
        return "AR PL SungtiL GB";
    return {};
}

//==============================================================================
juce::Typeface::Ptr TeskLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    auto* embedded = EmbeddedTypefaces::getInstance();
    const auto style = font.getTypefaceStyle();
    if (font.getTypefaceName() != juce::Font::getDefaultSansSerifFontName())
        return embedded->withFallbacks (font.getTypefaceName(), style,
                                        [this, &font] { return juce::LookAndFeel::getTypefaceForFont (font); });

    auto language = languageCode.isNotEmpty() ? languageCode : SystemLanguage::current();
    language = language.upToFirstOccurrenceOf ("_", false, false).toLowerCase();

    // The universal face has every script the interface shows: nothing stands behind it.
    if (universalFont)
        return getUniversalTypeface();

    const auto family = systemFamilyForLanguage (language);
    if (family.isEmpty())
        // Not a family name the system could have: the embedded copy is its own key.
        return embedded->withFallbacks ("(embedded DejaVu Sans)", style, [] { return getDejaVuTypeface(); });

    // A missing system face would leave the framework's default sans-serif face, which draws
    // these scripts as boxes: the embedded universal font stands in.
    if (! embedded->isInstalled (family))
        return getUniversalTypeface();

    return embedded->withFallbacks (family, style, [&font, &family] {
        juce::Font systemFont (font);
        systemFont.setTypefaceName (family);
        return juce::Typeface::createSystemTypefaceFor (systemFont);
    });
}

juce::Font TeskLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    const auto* own = dynamic_cast<TeskTextButton*> (&button);
    const float ratio = own != nullptr ? own->getTextHeightRatio() : 0.5f;
    return baseFont.withHeight (juce::jmin ((float) buttonHeight * ratio, 16.0f) * fontScale);
}

juce::Font TeskLookAndFeel::getPopupMenuFont()
{
    return juce::Font (17.0f * fontScale);
}

juce::Font TeskLookAndFeel::getMenuBarFont (juce::MenuBarComponent& menuBar, int, const juce::String&)
{
    return juce::Font ((float) menuBar.getHeight() * 0.7f * fontScale);
}

juce::Font TeskLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return juce::Font (juce::jmin ((float) box.getHeight() * 0.9f, 16.0f));
}

juce::Font TeskLookAndFeel::getLabelFont (juce::Label& label)
{
    if (fontScale == 1.0f)
        return label.getFont();
    // A scaled copy: the label's own font stays as set, so the scale never compounds.
    return label.getFont().withHeight (label.getFont().getHeight() * fontScale);
}

juce::Font TeskLookAndFeel::getSliderPopupFont (juce::Slider&)
{
    return juce::Font (18.0f, juce::Font::bold);
}
