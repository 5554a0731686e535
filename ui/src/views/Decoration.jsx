// Background layers without behaviour, first in the root element.
export default function Decoration() {
  return (
    <>
      <div className="aurora">
        <div className="aurora-blob ab1" />
        <div className="aurora-blob ab2" />
        <div className="aurora-blob ab3" />
        <div className="grid" />
      </div>
      <div className="spark spark-t" />
      <div className="spark spark-r" />
      <div className="spark spark-b" />
      <div className="spark spark-l" />
      <div className="spark spark-t2" />
      <div className="spark spark-r2" />
      <div className="flash" />
      <div className="corner tl" />
      <div className="corner tr" />
      <div className="corner bl" />
      <div className="corner br" />
      <div className="ptcl" />
    </>
  );
}
