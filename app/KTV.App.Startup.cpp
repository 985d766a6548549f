#include "KTV.App.Startup.h"

int DistanceToIndex(int AKilometres) {
  switch (AKilometres) {
    case 20: return 0;
    case 50: return 1;
    case 200: return 3;
    case 250: return 4;
    case 350: return 5;
    case 450: return 6;
    case 500: return 7;
    case 9000: return 8;
    default: return 2;
  }
}
