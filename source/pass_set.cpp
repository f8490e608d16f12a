// Messages of a pass, placed in the files its text came from.
#include "source/pass_set.h"



std::string place_pass_message(const std::string& message, const PassSource& pass) {
    return place_message(message, pass.file, pass.source);
}
