#include "ChannelGroupsView.h"
