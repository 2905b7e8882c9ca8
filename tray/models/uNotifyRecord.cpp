/*
 * Resets a notification record to a value-initialised TNotifyRecord.
 */
#include "uNotifyRecord.h"

void ResetNotifyRecord(TNotifyRecord& record)
{
    record = TNotifyRecord{};
}
