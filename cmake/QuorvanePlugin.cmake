# The one JUCE plug-in target behind both deliverables: the application "Quorvane"
# (Standalone) and the plug-in "Quorvane Instrument" (VST3). The subsystem folders add
# their sources to it with target_sources; tests link its shared code through quorvane_engine.

# The desktop keyring (Secret Service) that keeps the server passwords out of every file.
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)

juce_add_plugin(QuorvanePlugin
    PRODUCT_NAME "Quorvane Instrument"
    COMPANY_NAME "Holtmere"
    BUNDLE_ID "com.holtmere.quorvane"
    PLUGIN_MANUFACTURER_CODE Hltm
    PLUGIN_CODE Qvni
    FORMATS Standalone VST3
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT TRUE
    VST3_CATEGORIES Instrument Network
    NEEDS_CURL TRUE
    COPY_PLUGIN_AFTER_BUILD FALSE)

# The standalone program is called Quorvane; the VST3 bundle keeps the plug-in's name.
set_target_properties(QuorvanePlugin_Standalone PROPERTIES OUTPUT_NAME "Quorvane")

# In a sanitizer build the plug-in's shared object takes the sanitizer's runtime from the host
# program that loads it (clang links that runtime into programs only), so it may not be linked
# with every symbol resolved.
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
    get_target_property(vst3_link_options QuorvanePlugin_VST3 LINK_OPTIONS)
    if(vst3_link_options)
        list(REMOVE_ITEM vst3_link_options "-Wl,--no-undefined")
        set_target_properties(QuorvanePlugin_VST3 PROPERTIES LINK_OPTIONS "${vst3_link_options}")
    endif()
endif()

target_compile_definitions(QuorvanePlugin PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_ALSA=1
    JUCE_JACK=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    # MP3 among the basic formats (the soundboard's samples); JUCE's own decoder.
    JUCE_USE_MP3AUDIOFORMAT=1
    # Debian's JUCE ships without the bundled codec and image sources: use the system's.
    JUCE_INCLUDE_FLAC_CODE=0
    JUCE_INCLUDE_OGGVORBIS_CODE=0
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_JPEGLIB_CODE=0
    JUCE_INCLUDE_ZLIB_CODE=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    # The application object is our own (app/), not the framework's default standalone app.
    JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1
    # The JACK client of the application is called after it (the default would be the plug-in name).
    JUCE_JACK_CLIENT_NAME="Quorvane")

target_link_libraries(QuorvanePlugin
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_plugin_client
        juce::juce_dsp
        juce::juce_cryptography
        juce::juce_gui_extra
        PkgConfig::LIBSECRET
    PUBLIC
        quorvane_streaming
        quorvane_connection
        PkgConfig::JUCE_SYSTEM_CODECS
        juce::juce_recommended_config_flags)

# What tests need to compile against and link with the shared code.
add_library(quorvane_engine INTERFACE)
target_link_libraries(quorvane_engine INTERFACE QuorvanePlugin PkgConfig::JUCE_SYSTEM_CODECS
    juce::pkgconfig_JUCE_CURL_LINUX_DEPS)
target_include_directories(quorvane_engine INTERFACE
    $<TARGET_PROPERTY:QuorvanePlugin,INCLUDE_DIRECTORIES>)
target_compile_definitions(quorvane_engine INTERFACE
    $<TARGET_PROPERTY:QuorvanePlugin,COMPILE_DEFINITIONS>)
