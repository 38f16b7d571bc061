// The SD card of the storage: the Arasan controller's card, brought up on the mount worker.
#include "platform/rpi/emmc.h"
#include "platform/rpi/storage.h"
#include "platform/rpi/uart.h"

namespace {

TEmmcCard card;

}  // namespace

TBlockDevice* SdCardOpen() { return card.Initialise() ? &card : nullptr; }

void SdCardLog() {
    Uart.Write("kernel: SD card: ");
    Uart.Write(card.BlockAddressed() ? "high capacity" : "standard capacity");
    Uart.Write(", ");
    Uart.WriteDecimal(card.SectorCount());
    Uart.Write(" sectors of ");
    Uart.WriteDecimal(TBlockDevice::SECTOR_SIZE);
    Uart.Write(" bytes\r\n");
}
