#include "DerivedFields.h"

#include "DataModule.h"

void defineIndicatorFields(TDataModule1 &dm)
{
    Q_UNUSED(dm);
}
