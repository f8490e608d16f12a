// Folder lists in environment variables are separated by ':' as PATH is here.
#include "platform/path_list.h"

const char kPathListSeparator = ':';
