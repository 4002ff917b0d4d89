/*
 * Passes device-type calls on to the wrapped type in `inner`, stepping in at two points.
 * createDevice puts a guard around the device it gets, and getIndexOfDevice takes the guard off
 * before it asks for an index. List changes run the other way, through audioDeviceListChanged to
 * this type's own listeners.
 */
#include "GuardedJackDeviceType.h"

#include "GuardedJackDevice.h"

using namespace juce;

// The base class is initialised first, so the type name is read before the pointer is moved into
// `inner`.
GuardedJackDeviceType::GuardedJackDeviceType (std::unique_ptr<AudioIODeviceType> frameworkJackType)
    : AudioIODeviceType (frameworkJackType->getTypeName()),
      inner (std::move (frameworkJackType))
{
    inner->addListener (this);
}

GuardedJackDeviceType::~GuardedJackDeviceType()
{
    // A device may keep `inner` alive after this object is gone, so staying registered would leave
    // it a dangling listener.
    inner->removeListener (this);
}

void GuardedJackDeviceType::scanForDevices()                              { inner->scanForDevices(); }
StringArray GuardedJackDeviceType::getDeviceNames (bool wantInputNames) const { return inner->getDeviceNames (wantInputNames); }
int GuardedJackDeviceType::getDefaultDeviceIndex (bool forInput) const    { return inner->getDefaultDeviceIndex (forInput); }
bool GuardedJackDeviceType::hasSeparateInputsAndOutputs() const           { return inner->hasSeparateInputsAndOutputs(); }

int GuardedJackDeviceType::getIndexOfDevice (AudioIODevice* device, bool asInput) const
{
    // The framework's type knows its own devices only.
    if (auto* guarded = dynamic_cast<GuardedJackDevice*> (device))
        device = guarded->getFrameworkDevice();

    return inner->getIndexOfDevice (device, asInput);
}

AudioIODevice* GuardedJackDeviceType::createDevice (const String& outputDeviceName, const String& inputDeviceName)
{
    std::unique_ptr<AudioIODevice> device (inner->createDevice (outputDeviceName, inputDeviceName));

    if (device == nullptr)
        return nullptr;

    return new GuardedJackDevice (std::move (device), inner);
}

void GuardedJackDeviceType::audioDeviceListChanged()
{
    callDeviceChangeListeners();
}
