/*
 * Defines the record handle; doLoadPreferFile disposes the old one before storing another.
 */
#include "model/settings/prefers.h"

Handle gPreH = nullptr;
