#pragma once

// Rules of the start-up after sign-in that need no window.

// The item of the top-offers distance box ("20 km", "50 km", "100 km",
// "200 km", "250 km", "350 km", "450 km", "500 km", "über 500 km") for the
// stored kilometres; a value not in the list selects "100 km".
int DistanceToIndex(int AKilometres);
