#pragma once
// FlightId and Flight, the rows of the flights table as the flight controller, the
// services and the screens see them, are defined with the flights storage.
#include "kelvane/storage/entities/flight.h"
