# shellcheck shell=sh
# Checks on the device state that Quorvane saves in its settings file; sourced by the test
# scripts (POSIX sh).
#
# The holder saves "audioSetup" as a DEVICESETUP element inside the VALUE element (the settings
# file wraps long attribute lists over several lines, so the element is read as a block):
#   <VALUE name="audioSetup">
#     <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
#                  audioDeviceRate="48000.0"/>
#   </VALUE>
# An empty state is saved as <VALUE name="audioSetup" val=""/>, which makes the next start choose
# a device again.

# Prints the saved device state (the VALUE block) of settings file $1; nothing without one.
saved_device_state() {
    sed -n '/<VALUE name="audioSetup">/,/<\/VALUE>/p' "$1" 2> /dev/null
}

# Prints what is wrong with the JACK device state saved in settings file $1 (device type "JACK",
# input and output device $2, "system" by default: the dummy server's own client); prints nothing
# when the state names that device.
jack_device_state_problem() {
    _state=$(saved_device_state "$1")
    _device=${2:-system}
    if [ -z "$_state" ]; then
        if grep -q '<VALUE name="audioSetup" val=""' "$1" 2> /dev/null; then
            echo "the saved device state (\"audioSetup\") is empty"
        else
            echo "the settings file holds no device state (\"audioSetup\")"
        fi
        return
    fi
    for _attribute in 'deviceType="JACK"' "audioOutputDeviceName=\"$_device\"" "audioInputDeviceName=\"$_device\""; do
        case $_state in
            *"$_attribute"*) ;;
            *) echo "the saved device state lacks $_attribute: $(printf '%s' "$_state" | tr -s ' \n' ' ')"; return ;;
        esac
    done
}
