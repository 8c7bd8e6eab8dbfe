#include "DerivedFields.h"

#include "DataModule.h"

void defineStatisticsFields(TDataModule1 &dm)
{
    Q_UNUSED(dm);
}
