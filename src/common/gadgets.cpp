/*
 * Storage for the page text that the main window's SiteLink gadget shows and opens.
 */
#include "common/gadgets.h"

const char16_t SiteAddress[] = u"https://example.com/shufflo";
