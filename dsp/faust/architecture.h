// Frame around one class that faust generates from a program in this folder: the generated
// class derives from our faustdsp base (faust -scn faustdsp), which brings in Faust's UI and
// Meta interfaces. Generated at build time into the build folder; never committed.
#include "faustdsp.h"

<<includeIntrinsic>>

<<includeclass>>
