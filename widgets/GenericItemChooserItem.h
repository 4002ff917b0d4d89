// GenericItemChooserItem: one row of an item chooser.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** One row of a GenericItemChooser: its text (also its accessible name), an optional icon,
    optional data of the caller's, and two flags. Copies share the image and the data.

    Threads: message thread only. */
struct GenericItemChooserItem
{
    /** Base of the data a view attaches to a row; views derive their own and cast back when
        the row is chosen. */
    struct UserData
    {
        virtual ~UserData() = default;
    };

    GenericItemChooserItem() = default;

    explicit GenericItemChooserItem (const juce::String& itemName, const juce::Image& itemImage = {},
                                     std::shared_ptr<UserData> data = {}, bool withSeparator = false,
                                     bool isDisabled = false)
        : name (itemName), image (itemImage), userData (std::move (data)), separator (withSeparator), disabled (isDisabled)
    {
    }

    juce::String name;
    juce::Image image;                    ///< drawn at the left of the row when valid
    std::shared_ptr<UserData> userData;
    bool separator = false;               ///< a line along the top edge of the row
    bool disabled = false;                ///< drawn dimmed, cannot be chosen
};
