// A util file reaching up to a screen: the layer check must refuse it.
#include "ui/LogViewController.h"
