/*
 * Page4Next leaves the wizard untouched; the cast only marks wz_ as used.
 */
#include "output/OutputHandoff.h"

namespace output {

void OutputHandoff::Page4Next() { (void)wz_; }

} // namespace output
