#pragma once

// What pickup-log writes (pictures, pen data, the CSV, the report) is the log's personal data
// in other forms, so it is made readable by its owner alone, as the log is.

namespace logtool {

// For every file and folder this process makes from here on. POSIX: the file mode creation
// mask takes the group's and others' bits away. Windows: a user's files under their profile
// are theirs already; nothing changes.
void keepOutputsPrivate();

} // namespace logtool
