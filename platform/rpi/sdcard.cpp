// The SD card of the storage: the Arasan controller's card, brought up on the mount worker.
#include "platform/rpi/emmc.h"
#include "platform/rpi/storage.h"

namespace {

TEmmcCard card;

}  // namespace

TBlockDevice* SdCardOpen() { return card.Initialise() ? &card : nullptr; }
