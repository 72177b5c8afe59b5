/*
 * Defines the shared record handle, null at first so that read gives 0.
 */
#include "model/settings/preference_record.h"

Handle gPreH = nullptr;
