// storage: the SD card's FAT volume as drive "C:\".
//
// After start-up a worker thread brings the card up and mounts its FAT volume, trying again
// about once a second until that works; from then on "C:\" exists and files are read through
// the FAT reader. Until then (and for ever without a card, a driver or a FAT volume) no drive
// exists. There is no other drive ("fat:\" never).
#pragma once

class TBlockDevice;

void StorageStartMountWorker();

// The SD card as a block device once it answered, nullptr when there is none. Runs on the mount
// worker.
TBlockDevice* SdCardOpen();
// One UART line on the card that SdCardOpen last brought up: its capacity kind and size (a card
// that reads wrong shows here first).
void SdCardLog();
