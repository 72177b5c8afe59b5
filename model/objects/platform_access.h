// What the platform layer reads of the object store (the operation-log switch and the listing
// of attachments in the log), handed down at start-up through the log's hook.
#pragma once

namespace q7n::model {

// Registers the object store's functions with the log. The application calls it once at
// start-up; tests call it to list objects.
void installPlatformAccess();

// True when the preference record is loaded and its operation-log switch (bit value 2 of the
// record's byte 2046) is on.
bool operationLogOn();

} // namespace q7n::model
