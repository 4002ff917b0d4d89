#include "ChannelGroupView.h"
