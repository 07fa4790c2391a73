// The check that a downloaded file is a disk image, before anything hands it to the system.
#pragma once

namespace kova_desktop {

// True when the open file `fd` ends in a disk image's trailer: "koly", version 4, 512 bytes long,
// in the file's last 512 bytes, with data fork, resource fork and property list inside the file
// before it.
[[nodiscard]] bool is_disk_image(int fd);

}  // namespace kova_desktop
