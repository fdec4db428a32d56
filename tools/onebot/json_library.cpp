// Boost.JSON, compiled into the tool from its headers, so that no build needs its compiled library.
#include <boost/json/src.hpp>
