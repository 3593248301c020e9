//! `SingleOrSeq` under `Strict`: a sequence only.

use serde::Deserializer;

use super::shape::Sequence;
use super::{Duplicates, ElementsVisitor, SingleOrSeq};
use crate::framework::DeserializeAs;
use crate::strict::StrictForm;

macro_rules! sequence_only {
    ($($adapter:ident),*) => {$(
        impl<'de, C, A> StrictForm<'de, C> for $adapter<A>
        where
            C: Sequence,
            A: DeserializeAs<'de, C::Item>,
        {
            fn deserialize_strict<D>(deserializer: D) -> Result<C, D::Error>
            where
                D: Deserializer<'de>,
            {
                deserializer.deserialize_seq(ElementsVisitor::<C, A>::new(Duplicates::Replace))
            }
        }
    )*};
}

sequence_only!(SingleOrSeq);
